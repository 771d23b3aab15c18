// Building skin archives in tests: raw images with any name list, packed by the
// project's packer, and the streams the reader takes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "../support/UnixProcess.h"
#include "SkinPack.h"
#include "classlib/Streams.h"

namespace skinfixtures {

inline void PutLE32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// An image exactly as given: the name list text, the sizes, the bodies.
inline std::vector<uint8_t> RawImage(const std::string& nameList, const std::vector<uint32_t>& sizes,
                                     const std::string& bodies, uint32_t version = 20000) {
  std::vector<uint8_t> image;
  PutLE32(image, version);
  PutLE32(image, uint32_t(nameList.size()));
  PutLE32(image, 0);
  PutLE32(image, 0);
  image.insert(image.end(), nameList.begin(), nameList.end());
  for (uint32_t s : sizes) PutLE32(image, s);
  image.insert(image.end(), bodies.begin(), bodies.end());
  return image;
}

inline TOwned<TMemoryStream> StreamOf(const std::vector<uint8_t>& bytes) {
  TOwned<TMemoryStream> stream(new TMemoryStream);
  if (!bytes.empty()) stream->WriteBuffer(bytes.data(), int32_t(bytes.size()));
  stream->Seek(0, soBeginning);
  return stream;
}

inline std::vector<uint8_t> BytesOf(TMemoryStream& stream) {
  const auto* p = static_cast<const uint8_t*>(stream.GetMemory());
  return {p, p + stream.GetSize()};
}

inline std::string TextOf(TMemoryStream& stream) {
  const auto* p = static_cast<const char*>(stream.GetMemory());
  return {p, p + stream.GetSize()};
}

}  // namespace skinfixtures


namespace skinfixtures {

// A file of the generated skins, as a Windows path.
inline std::string SkinPath(const std::string& relative) {
  return testsupport::WindowsPathOfUnix(std::string(SONARWICK_SKIN_DIR) + "/" + relative);
}

inline std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  TOwned<TMemoryStream> stream(new TMemoryStream);
  stream->LoadFromFile(path);
  return BytesOf(*stream);
}

// The archives the build packs, by name.
inline const std::vector<std::string>& BuiltSkins() {
  static const std::vector<std::string> names = {
      "house", "probe", "probe-tabs1", "probe-tabs1-nopane", "probe-compactcombo", "probe-check4",
      "probe-notop", "probe-trans0", "probe-thickscroll", "probe-thinscroll", "probe-frames0", "probe-action-1",
      "probe-top60"};
  return names;
}

}  // namespace skinfixtures
