/*
 * Builds the skin image from named files and packs it as an LZHUF stream. The encoder looks for
 * earlier matches through hash chains, codes literals and match lengths with one adaptive Huffman
 * tree, and codes distances with the fixed tables below. Tree and history must change in the same
 * order as in the decoder, because the stream carries neither.
 */
#include "SkinPack.h"

#include <algorithm>
#include <stdexcept>

#include "skin/WinConvert.h"

const uint8_t PositionLength[64] = {
    0x03, 0x04, 0x04, 0x04, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x05, 0x06, 0x06, 0x06, 0x06,
    0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x06, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
    0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07,
    0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08, 0x08,
};
// Codes sit at the top of each byte, so EncodePosition shifts them down by 8 minus their length
// before writing.
const uint8_t PositionCode[64] = {
    0x00, 0x20, 0x30, 0x40, 0x50, 0x58, 0x60, 0x68, 0x70, 0x78, 0x80, 0x88, 0x90, 0x94, 0x98, 0x9C,
    0xA0, 0xA4, 0xA8, 0xAC, 0xB0, 0xB4, 0xB8, 0xBC, 0xC0, 0xC2, 0xC4, 0xC6, 0xC8, 0xCA, 0xCC, 0xCE,
    0xD0, 0xD2, 0xD4, 0xD6, 0xD8, 0xDA, 0xDC, 0xDE, 0xE0, 0xE2, 0xE4, 0xE6, 0xE8, 0xEA, 0xEC, 0xEE,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

namespace {

// Writes the low byte first whatever the host's order: 20000 (0x4E20) becomes 20 4E 00 00.
void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Changes ASCII letters only, so the result does not depend on the locale and other bytes pass
// through.
std::string Lower(std::string s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return s;
}

// Bits most significant first; the last byte is padded with zeros.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint32_t bits, int count) {
    for (int i = count - 1; i >= 0; --i) {
      acc_ = uint8_t(acc_ << 1 | ((bits >> i) & 1));
      if (++n_ == 8) Flush();
    }
  }
  // Without this the last few bits would stay in acc_ and be lost. Left-over bits 101 go out as
  // 10100000; on a byte boundary nothing is added.
  void Finish() {
    if (n_ > 0) {
      acc_ = uint8_t(acc_ << (8 - n_));
      Flush();
    }
  }

 private:
  void Flush() {
    out_.push_back(acc_);
    acc_ = 0;
    n_ = 0;
  }
  std::vector<uint8_t>& out_;
  uint8_t acc_ = 0;
  int n_ = 0;
};

constexpr int Ring = TLZH::RingSize;
constexpr int MaxMatch = TLZH::MaxMatch;
constexpr int Threshold = TLZH::Threshold;
constexpr int TreeSize = TLZH::TreeSize;
constexpr int Root = TLZH::Root;
constexpr int Preset = Ring - MaxMatch;  // the spaces the ring starts with
constexpr int HashBits = 16;
// Bounds the work on repetitive data, where one chain can hold very many positions; a longer match
// further back may be missed.
constexpr int MaxChain = 512;

// Greedy matcher and coder for one pass over the data. head_ holds the newest position for each
// hash and prev_ the one before it, with -1 as the end. The output vector is held by reference and
// must outlive the encoder.
class Encoder {
 public:
  Encoder(const std::vector<uint8_t>& data, std::vector<uint8_t>& out) : bits_(out) {
    // The history as the decoder sees it: its preset spaces, then the data.
    text_.assign(Preset, ' ');
    text_.insert(text_.end(), data.begin(), data.end());
    head_.assign(size_t(1) << HashBits, -1);
    prev_.assign(text_.size(), -1);
    tree_.StartHuff();
  }

  void Run() {
    const int end = int(text_.size());
    // Makes the last preset spaces findable, so data that begins with spaces can match at once.
    for (int p = Preset - MaxMatch; p < Preset; ++p) Insert(p);
    int q = Preset;
    while (q < end) {
      int distance = 0;
      int length = FindMatch(q, distance);
      if (length > Threshold) {
        // Symbols up to 255 are literal bytes; the shortest coded match, Threshold + 1, becomes
        // 256.
        EncodeChar(255 - Threshold + length);
        EncodePosition(distance - 1);
      } else {
        length = 1;
        EncodeChar(text_[size_t(q)]);
      }
      // Positions inside a match are entered too, so later matches can start there. This must
      // follow FindMatch, or q would find itself at distance 0.
      for (int k = 0; k < length; ++k) Insert(q + k);
      q += length;
    }
    bits_.Finish();
  }

 private:
  unsigned Hash(int p) const {
    if (p + 2 >= int(text_.size())) return 0;
    uint32_t v = uint32_t(text_[size_t(p)]) << 16 | uint32_t(text_[size_t(p) + 1]) << 8 | text_[size_t(p) + 2];
    return (v * 2654435761u) >> (32 - HashBits);
  }
  void Insert(int p) {
    if (p + 2 >= int(text_.size())) return;
    unsigned h = Hash(p);
    prev_[size_t(p)] = head_[h];
    head_[h] = p;
  }
  // The longest earlier match within the ring (the nearest of equal ones); overlap
  // with q is fine, the decoder copies byte by byte.
  int FindMatch(int q, int& distance) const {
    const int limit = std::min(MaxMatch, int(text_.size()) - q);
    if (limit <= Threshold) return 0;
    int best = 0;
    int chain = MaxChain;
    for (int p = head_[Hash(q)]; p >= 0 && chain-- > 0; p = prev_[size_t(p)]) {
      // Chains run from new to old, so once one candidate is out of the ring, the rest are too.
      if (q - p > Ring) break;
      // A candidate that differs at offset best cannot beat the current match. The read stays in
      // range because best is below limit here.
      if (text_[size_t(p + best)] != text_[size_t(q + best)]) continue;
      int n = 0;
      while (n < limit && text_[size_t(p + n)] == text_[size_t(q + n)]) ++n;
      if (n > best) {
        best = n;
        distance = q - p;
        if (n == limit) break;
      }
    }
    return best;
  }
  // Each step up contributes the low bit of the node's index, which tells the two siblings apart.
  // The tree is updated only after the code is written, since the decoder must read the symbol
  // with the old tree before it can do the same.
  void EncodeChar(int c) {
    // The path from the leaf up, then written root first.
    uint64_t path = 0;
    int depth = 0;
    for (int k = tree_.Prnt[c + TreeSize]; k != Root; k = tree_.Prnt[k]) {
      path |= uint64_t(k & 1) << depth;
      ++depth;
    }
    for (int i = depth - 1; i >= 0; --i) bits_.Put(uint32_t(path >> i) & 1, 1);
    tree_.Update(c);
  }
  // Takes the distance less one. Position 100 has upper part 1, written as the four bits 0010,
  // then its low six bits, 36, as 100100.
  void EncodePosition(int position) {
    const int upper = position >> 6;
    bits_.Put(PositionCode[upper] >> (8 - PositionLength[upper]), PositionLength[upper]);
    bits_.Put(uint32_t(position & 0x3F), 6);
  }

  std::vector<uint8_t> text_;
  std::vector<int> head_;
  std::vector<int> prev_;
  TLZH::THuffTree tree_;
  BitWriter bits_;
};

}  // namespace

std::vector<uint8_t> BuildSkinImage(const std::vector<TSkinPackFile>& files) {
  if (files.size() > MaxSkinFiles) throw std::invalid_argument("more than 1001 files");
  std::string names;
  std::vector<std::string> seen;
  for (size_t i = 0; i < files.size(); ++i) {
    // Duplicates are compared in lower case, the form that is stored, so "A.bmp" and "a.bmp"
    // collide.
    const std::string name = Lower(files[i].Name);
    if (name.empty() || name.find_first_of("\r\n\\/:") != std::string::npos)
      throw std::invalid_argument("bad file name \"" + files[i].Name + "\"");
    if (std::find(seen.begin(), seen.end(), name) != seen.end())
      throw std::invalid_argument("file name \"" + name + "\" given twice");
    // The reader takes the first name containing ".ini" as the skin's text.
    if ((name.find(".ini") != std::string::npos) != (i == 0))
      throw std::invalid_argument("the INI text must come first and be the only name containing \".ini\"");
    seen.push_back(name);
    if (i > 0) names += "\r\n";
    names += name;
  }
  std::vector<uint8_t> image;
  PutLE32(image, 20000);
  // Counts the separators as well: "a.ini" and "b.bmp" give 5 + 2 + 5 = 12.
  PutLE32(image, uint32_t(names.size()));
  PutLE32(image, 0);
  PutLE32(image, 0);
  image.insert(image.end(), names.begin(), names.end());
  // All sizes precede the first body and follow the order of the names, so a body's offset is the
  // sum of the sizes before it.
  for (const auto& f : files) PutLE32(image, uint32_t(f.Data.size()));
  for (const auto& f : files) image.insert(image.end(), f.Data.begin(), f.Data.end());
  return image;
}

std::vector<uint8_t> PackLzhuf(const std::vector<uint8_t>& data) {
  std::vector<uint8_t> out;
  Encoder encoder(data, out);
  encoder.Run();
  return out;
}

std::vector<uint8_t> PackSkinArchive(const std::vector<uint8_t>& image) {
  std::vector<uint8_t> archive;
  // The stream has no end mark and may end in padding bits, so the unpacked size in front is what
  // tells a reader where to stop.
  PutLE32(archive, uint32_t(image.size()));
  auto stream = PackLzhuf(image);
  archive.insert(archive.end(), stream.begin(), stream.end());
  return archive;
}
