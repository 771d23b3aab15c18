// The sound card's input through plain waveIn, as a peer or a probe of the benchmarks: a
// ring of buffers re-queued from an event loop on a thread of its own, each recorded
// buffer handed to a callback on that thread.
#pragma once

#include <windows.h>
#include <mmsystem.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <thread>
#include <vector>

class TPlainWaveIn {
 public:
  using TBufferSeen = std::function<void(const void* Data, DWORD Bytes)>;
  // Throws when the wave mapper has no input for Format.
  TPlainWaveIn(const WAVEFORMATEX& Format, int BufferBytes, int Buffers, TBufferSeen Seen);
  ~TPlainWaveIn();
  TPlainWaveIn(const TPlainWaveIn&) = delete;
  TPlainWaveIn& operator=(const TPlainWaveIn&) = delete;

 private:
  void Run();
  TBufferSeen FSeen;
  std::vector<uint8_t> FData;
  std::vector<WAVEHDR> FHeaders;
  HANDLE FEvent = nullptr;
  HWAVEIN FIn = nullptr;
  std::thread FThread;
  std::atomic<bool> FQuit{false};
};
