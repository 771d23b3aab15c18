// The spectrogram live: 1 kHz and then 3 kHz played into the PulseAudio null sink come
// back through the sound card's input and the connector onto a scrolling, accelerated
// spectrogram, whose screen image shows each tone on its own row in its own columns.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "../support/UnixProcess.h"
#include "SpGramSupport.h"
#include "classlib/Application.h"
#include "classlib/Thread.h"
#include "displays/ZelConect.h"
#include "displays/ZelSpGram.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWavIn.h"

namespace {

using testsupport::DibSurface;
using testsupport::UnixCommand;

TEST(SpGramLive, TwoRecordedTonesShowOnTheirRowsInTheirOwnColumns) {
  constexpr int kWidth = 420, kHeight = 220;
  testsupport::TGramForm f(400, 200, kWidth, kHeight);
  TZelSpectrogram* gram = f.Gram;
  gram->SetFFTLength(512);
  gram->SetScroll(true);
  // A grey ramp: the brighter the louder.
  gram->SetPaletteTyp(spBlackWhite);
  ASSERT_TRUE(gram->GetAccelerate());
  TOwned<TZelConnector> connector(NewObject<TZelConnector>(nullptr));
  connector->SetRefreshOnStop(false);
  connector->SetSlot(slSpectrogram1, gram);
  TOwned<TZelWaveIn> in(NewObject<TZelWaveIn>(nullptr));
  in->SetDeviceID(MapperId);
  in->SetSampleRate(44100);
  in->SetBitLength(b16Bit);
  in->SetMode(mStereo);
  in->SetBufferSize(8192);
  in->SetCallBackMode(cmThread);
  in->SetOutput(connector.get());
  f.Show();

  // At 44100 Hz with FFTLength 512 and 200 rows, row r starts at bin floor(1.28 r):
  // 1 kHz (bin 11.6) lies on rows 9 and 10, 3 kHz (bin 34.8) on rows 27 and 28.
  auto bright = [](const std::vector<uint8_t>& Column, int Row) {
    return std::max(Column[size_t(Row)], Column[size_t(Row + 1)]) >= 200;
  };
  DibSurface screen(kWidth, kHeight);
  bool heard = false, taken = false;
  int64_t secondSince = 0;
  DWORD started = 0;
  // The tones start once the input delivers, however long opening it took.
  std::optional<UnixCommand> play;
  connector->OnTrigger = [&](TObject*) {
    if (taken || !(in->GetState() & dsStarted)) return;
    if (!play) {
      play.emplace(
          "sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 1 sine 1000 vol 0.5 : synth 3 sine 3000 vol 0.5 | "
          "paplay --raw --rate=44100 --channels=2 --format=s16le");
      started = GetTickCount();
    }
    // The pump's messages keep the test's own loop waiting: give up from here.
    if (GetTickCount() - started > 10000) {
      in->Stop();
      return;
    }
    // Once the first tone has shown, the screen is taken 0.75 s after the second came:
    // at the connector's 344.5 columns a second both fill a good part of the chart.
    const std::vector<uint8_t> column = gram->GetLastColumn();
    heard = heard || bright(column, 9);
    if (heard && !secondSince && bright(column, 27)) secondSince = GetMicroTime();
    if (!secondSince || GetMicroTime() - secondSince < 750000) return;
    f.Grab(screen);
    taken = true;
    in->Stop();
  };
  started = GetTickCount();
  in->Start();
  while (GetTickCount() - started < 12000 && (in->GetState() & dsStarted)) {
    Application->ProcessMessages();
    CheckSynchronize(2);
  }
  if (in->GetState() & dsStarted) in->Stop();
  in->Close();
  if (play) play->Wait();
  ASSERT_TRUE(taken) << "the tones never reached the spectrogram: first tone " << (heard ? "heard" : "not heard");
  char folder[MAX_PATH];
  GetCurrentDirectoryA(MAX_PATH, folder);
  const std::string shot = std::string(folder) + "\\spgram-live.bmp";
  TOwned<TBitmap> picture(NewObject<TBitmap>());
  picture->SetPixelFormat(pf24bit);
  picture->SetSize(kWidth, kHeight);
  BitBlt(picture->GetCanvas()->GetHandle(), 0, 0, kWidth, kHeight, screen.DC(), 0, 0, SRCCOPY);
  picture->SaveToFile(shot);
  std::printf("screenshot: %s\n", shot.c_str());

  // Each column of the screen: which tone it shows, and whether rows far from both stay
  // dark.
  auto level = [&](int X, int Row) { return int(GetRValue(f.ScreenPixel(screen, X, Row))); };
  auto lit = [&](int X, int Row) { return std::max(level(X, Row), level(X, Row + 1)) >= 200; };
  int first = 0, second = 0, both = 0, noisy = 0;
  for (int x = 0; x < 395; ++x) {
    const bool low = lit(x, 9), high = lit(x, 27);
    first += low && !high;
    second += high && !low;
    both += low && high;
    for (const int row : {2, 18, 45, 80, 120, 160, 199}) noisy += level(x, row) >= 80;
  }
  EXPECT_GE(first, 100) << "columns of 1 kHz alone";
  EXPECT_GE(second, 100) << "columns of 3 kHz alone";
  EXPECT_LE(both, 4) << "the change from one tone to the other";
  EXPECT_LE(noisy, 395 * 7 / 50) << "rows far from the tones stay dark";
  // The first tone is older: it stands left of the second.
  int lastFirst = -1, firstSecond = 400;
  for (int x = 0; x < 395; ++x) {
    if (lit(x, 9) && !lit(x, 27)) lastFirst = x;
    if (lit(x, 27) && !lit(x, 9)) firstSecond = std::min(firstSecond, x);
  }
  EXPECT_LT(lastFirst, firstSecond + 3);
}

}  // namespace
