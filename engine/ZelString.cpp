/*
 * Pads by laying the text over a run of fill characters, with each variant choosing only the
 * offset: "abc" centred in 6 starts at (6 - 3) / 2 = 1.
 */
#include "ZelString.h"

namespace {

std::string Place(const std::string& Text, char Fill, int Width, int Offset) {
  // Text wider than Width makes the caller's offset negative, so it must leave here.
  if (int(Text.size()) >= Width) return Text;
  std::string result(size_t(Width), Fill);
  result.replace(size_t(Offset), Text.size(), Text);
  return result;
}

}  // namespace

std::string PadCenter(const std::string& Text, char Fill, int Width) {
  return Place(Text, Fill, Width, (Width - int(Text.size())) / 2);
}

std::string PadLeft(const std::string& Text, char Fill, int Width) {
  return Place(Text, Fill, Width, Width - int(Text.size()));
}

std::string PadRight(const std::string& Text, char Fill, int Width) {
  return Place(Text, Fill, Width, 0);
}
