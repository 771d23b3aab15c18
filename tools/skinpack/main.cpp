// skinpack: packs the files a manifest lists (the INI text first) into a skin archive.
//   skinpack MANIFEST ARCHIVE [--compare]
// MANIFEST names one file per line, relative to its own folder. --compare prints the
// archive's size beside gzip -9 and xz -9 of the unpacked image and fails when ours is
// more than 1.5 times gzip's: an encoder that finds no matches.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <stdexcept>
#include <string>

#include "SkinPack.h"

namespace {

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data.data()), std::streamsize(data.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

long CompressedSize(const std::string& command, const std::string& path) {
  std::string line = command + " < '" + path + "' | wc -c";
  FILE* pipe = popen(line.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  long size = -1;
  if (std::fscanf(pipe, "%ld", &size) != 1) size = -1;
  if (pclose(pipe) != 0 || size <= 0) throw std::runtime_error("cannot run " + command);
  return size;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3 || (argc == 4 && std::string(argv[3]) != "--compare") || argc > 4) {
    std::cerr << "usage: skinpack MANIFEST ARCHIVE [--compare]\n";
    return 2;
  }
  try {
    const std::string manifest = argv[1];
    const std::string folder = manifest.substr(0, manifest.find_last_of('/') + 1);
    std::ifstream list(manifest);
    if (!list) throw std::runtime_error("cannot read " + manifest);
    std::vector<TSkinPackFile> files;
    for (std::string name; std::getline(list, name);)
      if (!name.empty()) files.push_back({name, ReadFile(folder + name)});
    const auto image = BuildSkinImage(files);
    const auto archive = PackSkinArchive(image);
    WriteFile(argv[2], archive);
    if (argc == 4) {
      const std::string imagePath = std::string(argv[2]) + ".image";
      WriteFile(imagePath, image);
      const long gzip = CompressedSize("gzip -9 -c", imagePath);
      const long xz = CompressedSize("xz -9 -c", imagePath);
      std::remove(imagePath.c_str());
      std::printf("skinpack: %s: %zu files, image %zu bytes, archive %zu (%.2f x gzip -9 %ld, %.2f x xz -9 %ld)\n",
                  argv[2], files.size(), image.size(), archive.size(), double(archive.size()) / double(gzip), gzip,
                  double(archive.size()) / double(xz), xz);
      if (double(archive.size()) > 1.5 * double(gzip)) {
        std::fprintf(stderr, "skinpack: the archive is more than 1.5 times gzip's: the encoder finds too few matches\n");
        std::remove(argv[2]);
        return 1;
      }
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "skinpack: %s\n", e.what());
    std::remove(argv[2]);
    return 1;
  }
  return 0;
}
