#include "ZelString.h"

namespace {

std::string Place(const std::string& text, char fill, int width, int offset) {
  if (int(text.size()) >= width) return text;
  std::string result(size_t(width), fill);
  result.replace(size_t(offset), text.size(), text);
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
