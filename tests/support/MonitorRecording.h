// Records what the PulseAudio null sink plays, from its monitor, with PulseAudio's own
// client: 44100 Hz, 16-bit stereo.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "UnixProcess.h"

namespace testsupport {

// Records the sink's monitor until the samples are asked for, in small fragments (its
// default holds seconds back).
class MonitorRecording {
 public:
  MonitorRecording()
      : FPath(UnixTempPath("monitor-" + std::to_string(GetCurrentProcessId()) + ".raw")),
        FCommand("parec --raw --latency-msec=20 --rate=44100 --channels=2 --format=s16le > " + FPath + " & echo $! > " +
                 FPath + ".pid; wait") {
    // The monitor delivers silence from the start: the first bytes say it records.
    for (int i = 0; i < 1000; ++i) {
      WIN32_FILE_ATTRIBUTE_DATA a{};
      if (GetFileAttributesExA(WindowsPathOfUnix(FPath).c_str(), GetFileExInfoStandard, &a) && a.nFileSizeLow > 0)
        break;
      Sleep(10);
    }
  }
  // A test that ends early stops the recording too.
  ~MonitorRecording() {
    if (!FStopped) Stop();
  }
  MonitorRecording(const MonitorRecording&) = delete;
  MonitorRecording& operator=(const MonitorRecording&) = delete;
  // Stops the recording once the sound server has passed on what was played: the
  // interleaved samples, left first.
  std::vector<int16_t> Samples() {
    Sleep(200);
    Stop();
    std::ifstream f(WindowsPathOfUnix(FPath), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    f.close();
    std::vector<int16_t> s(bytes.size() / 2);
    std::memcpy(s.data(), bytes.data(), s.size() * 2);
    RunUnix("rm -f " + FPath + " " + FPath + ".pid");
    return s;
  }

 private:
  void Stop() {
    FStopped = true;
    RunUnix("kill -INT $(cat " + FPath + ".pid)");
    FCommand.Wait();
  }
  std::string FPath;
  UnixCommand FCommand;
  bool FStopped = false;
};

}  // namespace testsupport
