/*
 * Slices one allocation into waveIn buffers that circulate between the driver and a worker thread.
 * The driver sets an event as buffers fill; the worker passes each to the callback and queues it
 * again. The destructor sets the same event to end the worker, joining it before resetting the
 * device so that nothing is queued again during teardown.
 */
#include "bench/PlainWaveIn.h"

#include <stdexcept>

TPlainWaveIn::TPlainWaveIn(const WAVEFORMATEX& Format, int BufferBytes, int Buffers, TBufferSeen Seen)
    : FSeen(std::move(Seen)), FData(size_t(Buffers) * size_t(BufferBytes)), FHeaders(size_t(Buffers)) {
  FEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr);
  if (waveInOpen(&FIn, WAVE_MAPPER, &Format, DWORD_PTR(FEvent), 0, CALLBACK_EVENT) != MMSYSERR_NOERROR) {
    CloseHandle(FEvent);
    throw std::runtime_error("no input device");
  }
  for (size_t i = 0; i < FHeaders.size(); ++i) {
    FHeaders[i].lpData = reinterpret_cast<LPSTR>(&FData[i * size_t(BufferBytes)]);
    FHeaders[i].dwBufferLength = DWORD(BufferBytes);
    waveInPrepareHeader(FIn, &FHeaders[i], sizeof(WAVEHDR));
    waveInAddBuffer(FIn, &FHeaders[i], sizeof(WAVEHDR));
  }
  FThread = std::thread([this] { Run(); });
  waveInStart(FIn);
}

TPlainWaveIn::~TPlainWaveIn() {
  FQuit = true;
  SetEvent(FEvent);
  FThread.join();
  waveInReset(FIn);
  for (auto& h : FHeaders) waveInUnprepareHeader(FIn, &h, sizeof(WAVEHDR));
  waveInClose(FIn);
  CloseHandle(FEvent);
}

void TPlainWaveIn::Run() {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
  size_t next = 0;
  while (!FQuit) {
    WaitForSingleObject(FEvent, 100);
    // The auto-reset event can merge several completions into one wake-up, so this drains finished
    // headers in queue order until it meets one still recording.
    while (!FQuit && (FHeaders[next].dwFlags & WHDR_DONE)) {
      WAVEHDR& h = FHeaders[next];
      FSeen(h.lpData, h.dwBytesRecorded);
      h.dwFlags &= ~DWORD(WHDR_DONE);
      waveInAddBuffer(FIn, &h, sizeof(WAVEHDR));
      next = (next + 1) % FHeaders.size();
    }
  }
}
