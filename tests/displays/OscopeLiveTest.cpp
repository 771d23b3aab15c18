// The oscilloscope live: a tone played into the PulseAudio null sink comes back through
// the sound card's input and the connector, triggered on its rising flank, onto a scope
// set up as the program's main window sets it and onto a scrolling one.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../support/UnixProcess.h"
#include "OscopeSupport.h"
#include "classlib/Application.h"
#include "classlib/Thread.h"
#include "displays/ZelConect.h"
#include "displays/ZelOscope.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWavIn.h"

namespace {

using testsupport::DibSurface;
using testsupport::UnixCommand;

// The rows of one colour in a screen column, topmost and lowest; -1 when none.
std::pair<int, int> Extent(const DibSurface& S, int X, int Top, int Rows, COLORREF Color) {
  int first = -1, last = -1;
  for (int y = 0; y < Rows; ++y)
    if (S.Pixel(X, Top + y) == Color) {
      if (first < 0) first = y;
      last = y;
    }
  return {first, last};
}

TEST(OscopeLive, ARecordedToneShowsTriggeredAndScrolling) {
  constexpr int kWidth = 420, kHeight = 220;
  testsupport::TScopeForm f(185, 185, kWidth, kHeight);
  TZelOscope* main = f.Scope;
  main->SetKind(okConLines);
  main->SetDrawMidLine(true);
  main->SetDrawGrid(true);
  main->SetFFTLength(256);
  auto* chart = NewObject<TZelOscope>(f.Form.get());
  chart->GetBevel()->SetBevelOuter(bvNone);
  chart->SetBounds(205, 10, 200, 100);
  chart->SetParent(f.Form.get());
  chart->SetKind(okMirLines);
  chart->SetScroll(true);
  chart->SetFFTLength(256);

  TOwned<TZelConnector> connector(NewObject<TZelConnector>(nullptr));
  connector->SetTriggerMode(tmUpFlank);
  connector->SetTriggerLevel(0);
  connector->SetRefreshOnStop(false);
  connector->SetSlot(slOscope1, main);
  connector->SetSlot(slOscope2, chart);
  TOwned<TZelWaveIn> in(NewObject<TZelWaveIn>(nullptr));
  in->SetDeviceID(MapperId);
  in->SetSampleRate(44100);
  in->SetBitLength(b16Bit);
  in->SetMode(mStereo);
  in->SetBufferSize(8192);
  in->SetCallBackMode(cmThread);
  in->SetOutput(connector.get());
  f.Show();

  // One second after the tone reached the scope the screen is taken, from the pump.
  DibSurface screen(kWidth, kHeight);
  int64_t loudSince = 0;
  bool taken = false;
  connector->OnTrigger = [&](TObject*) {
    if (taken || !(in->GetState() & dsStarted)) return;
    int loudest = 0;
    for (int i = 0; i < 185; ++i) loudest = std::max(loudest, std::abs(int(main->GetSamples()[i])));
    if (loudest < 8000) return;
    if (!loudSince) loudSince = GetMicroTime();
    if (GetMicroTime() - loudSince < 1000000) return;
    f.Grab(screen);
    taken = true;
    in->Stop();
  };
  UnixCommand play(
      "sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 6 sine 1000 vol 0.5 | "
      "paplay --raw --rate=44100 --channels=2 --format=s16le");
  const DWORD started = GetTickCount();
  in->Start();
  while (GetTickCount() - started < 12000 && (in->GetState() & dsStarted)) {
    Application->ProcessMessages();
    CheckSynchronize(2);
  }
  in->Close();
  play.Wait();
  ASSERT_TRUE(taken) << "the tone never reached the scope";
  char folder[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, folder);
  const std::string shot = std::string(folder) + "\\oscope-live.bmp";
  testsupport::SaveSurface(screen, kWidth, kHeight, shot.c_str());
  std::printf("screenshot: %s\n", shot.c_str());

  // The triggered snapshot: a half-scale sine, peaks a quarter from the edges, rising
  // from the middle at its left edge, about four periods across.
  const COLORREF aqua = RGB(0, 255, 255);
  std::vector<int> rows;
  int top = 185, bottom = -1;
  for (int x = 0; x < 185; ++x) {
    const auto e = Extent(screen, 10 + x, 10, 185, aqua);
    ASSERT_GE(e.first, 0) << "column " << x << " has no trace";
    rows.push_back((e.first + e.second) / 2);
    top = std::min(top, e.first);
    bottom = std::max(bottom, e.second);
  }
  EXPECT_NEAR(top, 46, 3);
  EXPECT_NEAR(bottom, 138, 3);
  int crossings = 0;
  for (int x = 1; x < 185; ++x) crossings += (rows[x - 1] < 92) != (rows[x] < 92);
  EXPECT_NEAR(crossings, 8, 1);
  EXPECT_NEAR(rows[0], 92, 6) << "the frame starts at the rising flank";
  EXPECT_LT(rows[5], rows[0]) << "and rises";

  // The chart: every filled column a line between the tone's peaks.
  std::vector<int> tops;
  for (int x = 0; x < 190; ++x) {
    const auto e = Extent(screen, 205 + x, 10, 100, aqua);
    if (e.first >= 0) tops.push_back(e.first);
  }
  ASSERT_GE(tops.size(), 60u) << "a second fills a good part of the chart";
  std::sort(tops.begin(), tops.end());
  const int median = tops[tops.size() / 2];
  EXPECT_NEAR(median, testsupport::ExpectedRow(16384, 100), 3);
  const size_t even = size_t(std::count_if(tops.begin(), tops.end(), [&](int t) { return std::abs(t - median) <= 2; }));
  EXPECT_GE(even, tops.size() * 9 / 10) << "a band of even height";
}

}  // namespace
