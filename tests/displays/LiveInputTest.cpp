// The live chain on Wine's real device: the sound card's input records a tone that the
// runtime plays into the PulseAudio null sink, and the connector hands its frames to a
// display on the main thread at the pace of the sound.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Thread.h"
#include "displays/ZelConect.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWavIn.h"
#include "ConnectorSupport.h"
#include "../support/UnixProcess.h"

namespace {

using testsupport::TRecordingDisplay;
using testsupport::UnixCommand;

TEST(LiveInput, TheConnectorHandsRecordedFramesToADisplayAtAudioSpeed) {
  TOwned<TRecordingDisplay> spectrum(NewObject<TRecordingDisplay>(nullptr));
  TOwned<TZelConnector> connector(NewObject<TZelConnector>(nullptr));
  TOwned<TZelWaveIn> in(NewObject<TZelWaveIn>(nullptr));
  spectrum->Kind = dkSpectrum;
  spectrum->FrameBytes = 4096;
  connector->SetSlot(slSpectrum1, spectrum.get());
  in->SetDeviceID(MapperId);
  in->SetSampleRate(44100);
  in->SetBitLength(b16Bit);
  in->SetMode(mStereo);
  in->SetBufferSize(8192);
  in->SetCallBackMode(cmThread);
  in->SetOutput(connector.get());

  struct TFrame {
    DWORD Thread;
    int64_t Time;
    int Loudest;
  };
  std::vector<TFrame> frames;
  spectrum->OnFrame = [&](const void* Data) {
    const auto* pcm = static_cast<const int16_t*>(Data);
    int loudest = 0;
    for (int i = 0; i < 4096 / 2; ++i) loudest = std::max(loudest, std::abs(int(pcm[i])));
    frames.push_back({GetCurrentThreadId(), GetMicroTime(), loudest});
  };
  // The pump's ticks hold the message loop while the connector pumps: the input is
  // stopped from the connector's own pass, 2 s after the first frame (a new process's
  // first recording takes a second or two to deliver its first buffer under Wine).
  connector->OnTrigger = [&](TObject*) {
    if (!frames.empty() && GetMicroTime() - frames.front().Time >= 2000000 && (in->GetState() & dsStarted))
      in->Stop();
  };

  UnixCommand play("sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 4.5 sine 1000 vol 0.5 | "
                   "paplay --raw --rate=44100 --channels=2 --format=s16le");
  const DWORD started = GetTickCount();
  in->Start();
  while (GetTickCount() - started < 10000 && (in->GetState() & dsStarted)) {
    Application->ProcessMessages();
    CheckSynchronize(2);
  }
  const bool stoppedByPump = !(in->GetState() & dsStarted);
  in->Close();
  EXPECT_EQ(in->GetState(), dsClosed);
  EXPECT_TRUE(stoppedByPump) << "frames came and the input was stopped from the pump";
  EXPECT_EQ(TZelConnector::PumpCount(), 0) << "the stop ended the pumping";
  play.Wait();

  EXPECT_GE(frames.size(), 40u) << "2 s of sound are 86 frames of 4096 bytes";
  EXPECT_LE(frames.size(), 130u);
  ASSERT_GE(frames.size(), 2u);
  std::vector<int64_t> gaps;
  int loudest = 0;
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].Thread, MainThreadID()) << "frame " << i;
    loudest = std::max(loudest, frames[i].Loudest);
    if (i > 0) gaps.push_back(frames[i].Time - frames[i - 1].Time);
  }
  std::nth_element(gaps.begin(), gaps.begin() + gaps.size() / 2, gaps.end());
  const int64_t median = gaps[gaps.size() / 2];
  EXPECT_GE(median, 10000) << "a 4096-byte frame lasts 23 ms";
  EXPECT_LE(median, 40000);
  EXPECT_GT(loudest, 8000) << "the tone at half scale reaches the display";
}

}  // namespace
