// Wave files for tests: RIFF images built byte by byte, a private folder that cleans
// up after itself, and files that Unix peers (sox, soxi) and the program both reach.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "UnixProcess.h"

namespace testsupport {

// ---- RIFF images --------------------------------------------------------------------

inline std::string Le16(uint16_t v) { return std::string{char(v & 0xFF), char(v >> 8)}; }
inline std::string Le32(uint32_t v) { return Le16(uint16_t(v)) + Le16(uint16_t(v >> 16)); }

// A chunk with its pad byte; Size overrides the stored size.
inline std::string Chunk(const std::string& id, const std::string& body, int64_t size = -1) {
  std::string c = id + Le32(uint32_t(size < 0 ? body.size() : size)) + body;
  if (body.size() & 1) c += '\0';
  return c;
}

inline std::string Riff(const std::string& chunks, int64_t size = -1, const std::string& form = "WAVE") {
  return "RIFF" + Le32(uint32_t(size < 0 ? chunks.size() + 4 : size)) + form + chunks;
}

inline std::string FmtBody(uint16_t tag, uint16_t channels, uint32_t rate, uint32_t avg, uint16_t align, uint16_t bits) {
  return Le16(tag) + Le16(channels) + Le32(rate) + Le32(avg) + Le16(align) + Le16(bits);
}

inline std::string PcmFmt(uint16_t bits, uint16_t channels, uint32_t rate) {
  const uint16_t align = uint16_t(bits / 8 * channels);
  return Chunk("fmt ", FmtBody(1, channels, rate, rate * align, align, bits));
}

inline std::string Info(std::initializer_list<std::pair<std::string, std::string>> items) {
  std::string body = "INFO";
  for (const auto& [id, text] : items) body += Chunk(id, text);
  return Chunk("LIST", body);
}

// A wave image spoilt the ways files go bad: cut short, bytes changed mostly in the
// headers, a lying size field, bytes changed anywhere.
inline std::string MutateWave(const std::string& seed, std::mt19937& random) {
  std::string m = seed;
  auto pick = [&](size_t n) { return n == 0 ? size_t(0) : size_t(random() % n); };
  switch (random() % 4) {
    case 0:  // cut short
      m.resize(pick(m.size() + 1));
      break;
    case 1:  // random bytes, mostly in the headers
      for (int i = 0, n = 1 + int(random() % 6); i < n; ++i) m[pick(std::min<size_t>(m.size(), 96))] = char(random());
      break;
    case 2: {  // a lying size field: at a chunk header or anywhere
      const size_t at = pick(m.size() >= 4 ? m.size() - 3 : 1);
      const uint32_t sizes[] = {0, 1, 2, 3, 0x7FFFFFFF, 0xFFFFFFFF, 0x80000000, uint32_t(random()),
                                uint32_t(m.size()), uint32_t(m.size() * 2)};
      const std::string v = Le32(sizes[random() % std::size(sizes)]);
      if (m.size() >= 4) m.replace(at, 4, v);
      break;
    }
    default:  // random bytes anywhere
      for (int i = 0, n = 1 + int(random() % 16); i < n && !m.empty(); ++i) m[pick(m.size())] = char(random());
  }
  return m;
}

// ---- Files --------------------------------------------------------------------------
// A private folder in the temporary folder, emptied and removed at the end.
class TFolder {
 public:
  TFolder() {
    char temp[MAX_PATH];
    GetTempPathA(MAX_PATH, temp);
    FPath = std::string(temp) + "wio" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++FSerial) + "\\";
    CreateDirectoryA(FPath.c_str(), nullptr);
  }
  ~TFolder() {
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((FPath + "*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
      do {
        const std::string name = FPath + fd.cFileName;
        SetFileAttributesA(name.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(name.c_str());
      } while (FindNextFileA(h, &fd));
      FindClose(h);
    }
    RemoveDirectoryA(FPath.c_str());
  }
  std::string operator/(const std::string& name) const { return FPath + name; }
  const std::string& Path() const { return FPath; }
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    HANDLE h = FindFirstFileA((FPath + "*").c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE) return names;
    do {
      if (!(fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) names.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
  }

 private:
  static inline int FSerial = 0;
  std::string FPath;
};

inline void WriteBytes(const std::string& name, const std::string& bytes) {
  std::ofstream(name, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
}

inline std::string ReadBytes(const std::string& name) {
  std::ifstream f(name, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// The chunk ids of a RIFF file at the top level, with their sizes.
inline std::vector<std::pair<std::string, uint32_t>> TopChunks(const std::string& file) {
  std::vector<std::pair<std::string, uint32_t>> chunks;
  for (size_t pos = 12; pos + 8 <= file.size();) {
    uint32_t size;
    std::memcpy(&size, &file[pos + 4], 4);
    chunks.emplace_back(file.substr(pos, 4), size);
    pos += 8 + size + (size & 1);
  }
  return chunks;
}

// A file in the runtime's folder for sox, known by its Unix and its Windows name.
struct TUnixFile {
  std::string Unix, Windows;
  explicit TUnixFile(const std::string& name, const std::string& prefix = "wio-")
      : Unix(UnixTempPath(prefix + std::to_string(GetCurrentProcessId()) + "-" + name)),
        Windows(WindowsPathOfUnix(Unix)) {}
  ~TUnixFile() { DeleteFileA(Windows.c_str()); }
};

}  // namespace testsupport
