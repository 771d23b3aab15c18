// The spectrogram under real mouse input: the info box under the left button and the
// span selected with the right one, beside its frequency scales; and frames from another
// thread while the main thread changes its palette, size and emboss.
#include <gtest/gtest.h>

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <utility>
#include <vector>

#include "../support/MouseInput.h"
#include "../support/Watchdog.h"
#include "SpGramSupport.h"
#include "displays/ZelSpGram.h"

namespace {

using testsupport::BinTones;
using testsupport::CursorClip;
using testsupport::CursorUnclipped;
using testsupport::PumpFor;
using testsupport::SendMouse;
using testsupport::TGramForm;

using P = std::pair<int, int>;

// A shown spectrogram with both scales at (10, 10) of a form at (40, 40): its 200 x 100
// plot starts 32 pixels in, so plot column c and row r lie at screen (82 + c, 50 + r).
struct TGramMouseRig : TGramForm {
  std::vector<P> Selecting, Ended;
  std::vector<int16_t> Tone = BinTones(128, 128, {32}, 16384);

  TGramMouseRig() : TGramForm(264, 100, 300, 160) {
    Gram->SetDrawScale(true);
    Gram->SetPaletteTyp(spWhiteBlack);
    Gram->SetAccelerate(false);
    Gram->SetBarWidth(1);
    Gram->SetUseSelection(true);
    Gram->OnSelecting = [this](TObject*, int32_t A, int32_t B) { Selecting.emplace_back(A, B); };
    Gram->OnSelectEnd = [this](TObject*, int32_t A, int32_t B) { Ended.emplace_back(A, B); };
    Show();
    for (int i = 0; i < 20; ++i) Gram->ProcessFrame(Tone.data());
  }
  ~TGramMouseRig() {
    SendMouse(MOUSEEVENTF_LEFTUP);
    SendMouse(MOUSEEVENTF_RIGHTUP);
    ClipCursor(nullptr);
  }
  void MoveTo(int Column, int Row = 60) { SendMouse(MOUSEEVENTF_MOVE, 82 + Column, 50 + Row); }
  // The colours of the canvas.
  std::vector<COLORREF> Canvas() const {
    COLORREF colors[256];
    for (int i = 0; i < 256; ++i) colors[i] = ColorOfIndex(i);
    std::vector<COLORREF> pixels;
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 200; ++x) pixels.push_back(colors[CanvasIndex(x, y)]);
    return pixels;
  }
};

TEST(ZelSpGramMouse, TheInfoBoxShowsTheFrequencyAndLeavesNothingBehind) {
  TGramMouseRig r;
  ASSERT_EQ(r.Gram->GetPlotRect().left, 32);
  ASSERT_EQ(r.Gram->GetColumns(), 200);
  const std::vector<COLORREF> before = r.Canvas();
  const uint32_t black = r.IndexOf(clBlack), white = r.IndexOf(clWhite);
  r.MoveTo(60, 30);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(r.Gram->GetInfoActive());
  const RECT clip = CursorClip();
  EXPECT_EQ(clip.left, 82);
  EXPECT_EQ(clip.top, 50);
  EXPECT_EQ(clip.right, 282);
  EXPECT_EQ(clip.bottom, 150);
  // The box's top left corner 15 rows below the point, in plot columns.
  EXPECT_EQ(r.CanvasIndex(60, 45), black);
  EXPECT_EQ(r.CanvasIndex(61, 46), white);
  EXPECT_EQ(r.Gram->InfoText(TPoint{32 + 60, 30}), "3.842 KHz");  // 5512.5 * 69 / 99
  testsupport::DibSurface screen(300, 160);
  r.Grab(screen);
  EXPECT_EQ(screen.Pixel(82 - 40 + 60, 50 - 40 + 45), RGB(0, 0, 0));
  // Frames wait while it is up.
  const int wp = r.Gram->GetWritePos();
  r.Gram->ProcessFrame(r.Tone.data());
  EXPECT_EQ(r.Gram->GetWritePos(), wp);
  // Near the bottom it goes 40 rows up.
  r.MoveTo(20, 95);
  EXPECT_EQ(r.CanvasIndex(20, 70), black);
  SendMouse(MOUSEEVENTF_LEFTUP);
  EXPECT_FALSE(r.Gram->GetInfoActive());
  EXPECT_TRUE(CursorUnclipped());
  const std::vector<COLORREF> after = r.Canvas();
  int changed = 0;
  // Taking the screen back into the canvas maps each colour to a nearby one of the
  // palette: close is the same.
  auto alike = [](COLORREF A, COLORREF B) {
    return std::abs(int(GetRValue(A)) - GetRValue(B)) <= 8 && std::abs(int(GetGValue(A)) - GetGValue(B)) <= 8 &&
           std::abs(int(GetBValue(A)) - GetBValue(B)) <= 8;
  };
  for (size_t i = 0; i < after.size(); ++i) {
    if (!alike(after[i], before[i]) && ++changed < 4)
      ADD_FAILURE() << "pixel " << i % 200 << "," << i / 200 << ": " << std::hex << after[i] << " was " << before[i];
  }
  EXPECT_EQ(changed, 0) << "every patch went back";

  // ResetDisplay takes it down and restarts the chart.
  r.MoveTo(60, 30);
  SendMouse(MOUSEEVENTF_LEFTDOWN);
  ASSERT_TRUE(r.Gram->GetInfoActive());
  r.Gram->ResetDisplay();
  EXPECT_FALSE(r.Gram->GetInfoActive());
  EXPECT_TRUE(CursorUnclipped());
  EXPECT_EQ(r.Gram->GetWritePos(), 0);
  SendMouse(MOUSEEVENTF_LEFTUP);
}

TEST(ZelSpGramMouse, TheRightButtonSelectsASpanThatFramesPaintIntoTheImage) {
  TGramMouseRig r;
  r.MoveTo(30);
  SendMouse(MOUSEEVENTF_RIGHTDOWN);
  r.MoveTo(80);
  SendMouse(MOUSEEVENTF_RIGHTUP);
  EXPECT_EQ(r.Ended, std::vector<P>{P(30, 80)});
  ASSERT_FALSE(r.Selecting.empty());
  EXPECT_EQ(r.Selecting.back(), P(30, 80));
  EXPECT_EQ(r.Gram->GetSelStart(), 30);
  EXPECT_EQ(r.Gram->GetSelEnd(), 80);
  // The span is painted into the image with the next frames.
  PumpFor(50);
  r.Gram->ProcessFrame(r.Tone.data());
  EXPECT_EQ(r.CanvasIndex(50, 50), r.IndexOf(clRed));
  EXPECT_NE(r.CanvasIndex(90, 50), r.IndexOf(clRed));
  // A click clears it.
  r.MoveTo(150);
  SendMouse(MOUSEEVENTF_RIGHTDOWN);
  SendMouse(MOUSEEVENTF_RIGHTUP);
  EXPECT_EQ(r.Ended.back(), P(-1, -1));
}

TEST(ZelSpGramMouse, FramesFromAnotherThreadWhileTheMainThreadChangesPaletteSizeAndEmboss) {
  testsupport::TWatchdog watchdog(60000);
  watchdog.Start(0);
  TGramForm f(120, 100, 300, 260);
  auto* scroller = NewObject<TZelSpectrogram>(f.Form.get());
  scroller->SetBounds(150, 10, 100, 80);
  scroller->SetParent(f.Form.get());
  scroller->SetScroll(true);
  const WAVEFORMATEX format = testsupport::GramPcm(16, 1, 11025);
  scroller->ApplyWaveFormat(&format);
  f.Show();
  std::atomic<bool> stop{false};
  std::atomic<int> frames{0}, failures{0};
  const auto tone = BinTones(128, 128, {20, 40}, 12000);
  std::thread worker([&] {
    while (!stop) {
      try {
        f.Gram->ProcessFrame(tone.data());
        scroller->ProcessFrame(tone.data());
        ++frames;
      } catch (...) {
        ++failures;
      }
    }
  });
  int mainFailures = 0;
  for (int round = 0; round < 60; ++round) {
    try {
      f.Gram->SetPaletteTyp(TZelSpectrogramPalette(round % 8));
      scroller->SetPaletteTyp(TZelSpectrogramPalette((round + 3) % 8));
      f.Gram->SetBounds(10, 10, 80 + round % 40, 60 + round % 30);
      scroller->SetEmbossed(round % 2 == 0);
      f.Gram->SetEmbossed(round % 3 == 0);
      scroller->SetAccelerate(round % 4 < 2);
      if (round % 10 == 5) f.Gram->ResetDisplay();
      f.Form->Repaint();
    } catch (...) {
      ++mainFailures;
    }
    PumpFor(10);
  }
  stop = true;
  worker.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(mainFailures, 0);
  EXPECT_GT(frames, 20);
}

}  // namespace
