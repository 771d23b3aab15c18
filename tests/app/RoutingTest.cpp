// The main window's routings and transport, driven through its window with real
// messages, played through the PulseAudio null sink and recorded back from its monitor.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "classlib/SysUtils.h"
#include "classlib/Timer.h"
#include "controls/ZelBmpBtn.h"
#include "controls/ZelEdit.h"
#include "controls/ZelLEDLbl.h"
#include "controls/ZelLEDS.h"
#include "controls/ZelSlider.h"
#include "displays/ZelConect.h"
#include "displays/ZelLevel.h"
#include "displays/ZelSpectr.h"
#include "engine/ZelFXGen.h"
#include "engine/ZelPeak.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWRec.h"
#include "engine/ZelWavIn.h"
#include "engine/ZelWavOut.h"
#include "engine/ZelWave.h"
#include "tests/app/MainWindowDriver.h"
#include "tests/support/MonitorRecording.h"
#include "tests/support/Tone.h"
#include "tests/support/UnixProcess.h"
#include "tests/support/WaveFiles.h"

namespace {

using maintest::Click;
using maintest::ClickRadio;
using maintest::ClickSpin;
using maintest::Command;
using maintest::TBoxAnswerer;
using maintest::TMainWindows;
using maintest::TScript;
using maintest::Until;
using Step = maintest::TScript::TStep;
constexpr auto After = &TScript::After;
constexpr auto Wait = &TScript::Wait;

template <class T>
T* Named(TFrmMain* Main, const char* Name) {
  return dynamic_cast<T*>(Main->FindComponent(Name));
}

// ---- Files --------------------------------------------------------------------------

// Stereo 16-bit 44100 Hz noise at about -12 dBFS: every stretch of it is unlike any
// other, so where a recording came from in the file shows by cross-correlation.
std::vector<int16_t> Noise(int Frames, unsigned Seed) {
  std::mt19937 random(Seed);
  std::uniform_int_distribution<int> d(-8000, 8000);
  std::vector<int16_t> s(size_t(Frames) * 2);
  for (auto& v : s) v = int16_t(d(random));
  return s;
}

void WriteWave(const std::string& Name, const std::vector<int16_t>& Samples, int Rate = 44100, int Channels = 2) {
  const std::string data(reinterpret_cast<const char*>(Samples.data()), Samples.size() * 2);
  testsupport::WriteBytes(Name, testsupport::Riff(testsupport::PcmFmt(16, uint16_t(Channels), uint32_t(Rate)) +
                                                  testsupport::Chunk("data", data)));
}

// ---- Recordings ---------------------------------------------------------------------

// The stretches (first frame, end frame) of a stereo recording louder than -40 dBFS, in
// 10 ms windows, joined across gaps shorter than 100 ms.
std::vector<std::pair<size_t, size_t>> LoudStretches(const std::vector<int16_t>& S) {
  const size_t window = 441, frames = S.size() / 2;
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t w = 0; w + window <= frames; w += window) {
    double sum = 0;
    for (size_t i = w; i < w + window; ++i) sum += double(S[2 * i]) * S[2 * i];
    if (std::sqrt(sum / window) < 328) continue;
    if (!out.empty() && w - out.back().second < 4410)
      out.back().second = w + window;
    else
      out.push_back({w, w + window});
  }
  return out;
}

struct TMatch {
  long Offset = -1;  // frame of the file
  double Score = 0;  // normalised correlation
};

// Where in the file (left channel) the 1024 recorded frames from At come from.
TMatch FindInFile(const std::vector<int16_t>& Recording, size_t At, const std::vector<int16_t>& File) {
  constexpr size_t n = 1024;
  TMatch best;
  if ((At + n) * 2 > Recording.size()) return best;
  std::vector<float> r(n), f(File.size() / 2);
  double rr = 0;
  for (size_t i = 0; i < n; ++i) rr += double(r[i] = Recording[2 * (At + i)]) * r[i];
  for (size_t i = 0; i < f.size(); ++i) f[i] = File[2 * i];
  double ff = 0;
  for (size_t i = 0; i < n; ++i) ff += double(f[i]) * f[i];
  for (size_t o = 0; o + n <= f.size(); ++o) {
    if (o > 0) ff += double(f[o + n - 1]) * f[o + n - 1] - double(f[o - 1]) * f[o - 1];
    float dot = 0;
    for (size_t i = 0; i < n; ++i) dot += r[i] * f[o + i];
    const double score = dot / std::sqrt(std::max(1.0, rr * ff));
    if (score > best.Score) best = {long(o), score};
  }
  return best;
}

// ---- The chain's links --------------------------------------------------------------

// Every chain member's links as "input/output", short names, in one line.
std::string Links(TFrmMain* Main) {
  const std::pair<const char*, const char*> members[] = {
      {"ZelWaveIn1", "In"}, {"ZelConnector1", "C1"}, {"conect2", "C2"},     {"ZelPeakDetect1", "Pk"},
      {"ZelWaveOut1", "Out"}, {"ZelGenerator1", "Gen"}, {"ZelConnector3", "C3"}, {"WavePlayer", "Ply"},
      {"wavRecorder", "Rec"}, {"Trigger", "Trg"}};
  std::map<TComponent*, std::string> shortName;
  for (const auto& [name, abbreviation] : members) shortName[Main->FindComponent(name)] = abbreviation;
  auto nameOf = [&](TZelDSPComponent* C) { return C ? shortName.count(C) ? shortName[C] : std::string("?") : std::string("-"); };
  std::string line;
  for (const auto& [name, abbreviation] : members) {
    auto* c = dynamic_cast<TZelDSPComponent*>(Main->FindComponent(name));
    line += std::string(line.empty() ? "" : " ") + nameOf(c->GetInput()) + "/" + nameOf(c->GetOutput());
  }
  return line;
}

// The scan's own chain (player -> trigger -> peak detector), running, as a scan
// starts it.
void StartScanChain(TFrmMain* Main, const std::string& File) {
  Main->ZelWaveOut1->Close();
  Main->WavePlayer->GetWave()->SetFileName(File);
  Main->CloseInput();
  Main->WavePlayer->SetOutput(Main->ZelWaveOut1);
  Main->WavePlayer->SetOutput(Main->Trigger);
  Main->Trigger->SetOutput(Main->ZelPeakDetect1);
  Main->ZelPeakDetect1->SetOutput(nullptr);
  Main->Trigger->Close();
  Main->Trigger->SetBufferSize(0);
  Main->Trigger->SetBufferSize(6144);
  Main->WavePlayer->GetWave()->SetPosition(0);
  Main->Trigger->Start();
  EXPECT_FALSE(Main->Trigger->GetState() & tsClosed) << "the scan runs";
}

// Everything that may play or record stops: the displays' pump ends with it.
void StopAll(TFrmMain* Main) {
  Main->wavRecorder->Stop();
  Main->Trigger->Close();
  Main->ZelWaveOut1->Close();
  Main->CloseInput();
}

TEST(Routing, EveryCommandLeavesTheChainAsItsTableSays) {
  TMainWindows w;
  TFrmMain* m = w.main.get();
  testsupport::TFolder folder;
  WriteWave(folder / "ten.wav", Noise(441000, 1));
  m->WavePlayer->GetWave()->SetFileName(folder / "ten.wav");
  m->wavRecorder->GetWave()->SetFileName(folder / "take.wav");
  TBoxAnswerer boxes;
  w.Show();
  struct Row {
    const char* Command;
    std::function<void()> Run;
    // Members in order: input, first connector, second connector, peak detector,
    // output, generator, third connector, player, recorder, scan trigger.
    const char* Expected;
  } rows[] = {
      {"stored", [] {}, "-/C1 In/C2 C1/Pk C2/- C3/- -/C3 Gen/Out -/- ?/- -/-"},
      {"play", [&] { Click(m->btnStart); }, "-/- Pk/C2 C1/- Out/C1 Ply/Pk -/C3 Gen/- -/Out ?/- -/-"},
      {"real time", [&] { Command(m, "LineIn1"); }, "-/C1 In/C2 C1/Pk C2/- Ply/- -/C3 Gen/- -/Out ?/- -/-"},
      {"generator menu", [&] { Command(m, "Frequ1"); }, "-/- Out/C2 C1/Pk C2/- Ply/C1 -/C3 Gen/- -/Out ?/- -/-"},
      {"generator start", [&] { Click(Named<TControl>(m, "labStart")); },
       "-/- Out/C2 C1/Pk C2/- Gen/C1 -/Out -/- -/- ?/- -/-"},
      {"generator stop", [&] { Click(Named<TControl>(m, "labStop")); },
       "-/C1 In/C2 C1/Pk C2/- Gen/- -/Out -/- -/- ?/- -/-"},
      {"space, input closed", [&] { SendMessageA(m->GetHandle(), WM_CHAR, ' ', 1); },
       "-/C1 In/C2 C1/Pk C2/- Gen/- -/Out -/- -/- ?/- -/-"},
      {"space, input running", [&] { SendMessageA(m->GetHandle(), WM_CHAR, ' ', 1); },
       "-/C1 In/C2 C1/Pk C2/- Gen/- -/Out -/- -/- ?/- -/-"},
      {"record", [&] { Click(m->bntRec); }, "-/- Rec/C2 C1/Pk C2/- Gen/- -/Out -/- -/- ?/C1 -/-"},
      {"stop the recording", [&] { Click(m->btnStop); }, "-/- Out/C2 C1/Pk C2/- Ply/C1 -/- -/- -/Out ?/- -/-"},
      {"real time during a scan",
       [&m, &folder] {
         StartScanChain(m, folder / "ten.wav");
         Command(m, "LineIn1");
       },
       "-/C1 In/C2 C1/Pk C2/- -/- -/- -/- -/Trg ?/- Ply/-"},
      {"play during a scan",
       [&m, &folder] {
         StartScanChain(m, folder / "ten.wav");
         Click(m->btnStart);
       },
       "-/- Pk/C2 C1/- Out/C1 Ply/Pk -/- -/- -/Out ?/- -/-"},
  };
  std::vector<Step> steps;
  for (const Row& r : rows)
    steps.push_back(After(150, [&m, &r] {
      SCOPED_TRACE(r.Command);
      r.Run();
      EXPECT_EQ(Links(m), r.Expected);
      EXPECT_TRUE(m->Trigger->GetState() & tsClosed) << "no scan runs on";
    }));
  steps.push_back(After(100, [&] {
    EXPECT_TRUE(m->ZelWaveOut1->GetState() & dsStarted) << "playing";
    EXPECT_FALSE(m->ZelWaveIn1->GetState() & dsStarted);
    Click(m->btnStop);
    Command(m, "LineIn1");
    EXPECT_TRUE(m->ZelWaveIn1->GetState() & dsStarted);
    EXPECT_FALSE(m->ZelWaveOut1->GetState() & dsStarted);
    SendMessageA(m->GetHandle(), WM_CHAR, 'x', 1);
    EXPECT_TRUE(m->ZelWaveIn1->GetState() & dsStarted) << "other keys do nothing";
    SendMessageA(m->GetHandle(), WM_CHAR, ' ', 1);
    EXPECT_FALSE(m->ZelWaveIn1->GetState() & dsStarted) << "space closes a running input";
  }));
  TScript script(steps, [&] { StopAll(m); });
  EXPECT_TRUE(script.Run()) << "at step " << script.StepReached();
  EXPECT_TRUE(boxes.Texts.empty());
}

// ---- Playback -----------------------------------------------------------------------

struct TPlayer {
  TMainWindows w;
  TFrmMain* m = w.main.get();
  testsupport::TFolder folder;
  std::vector<int16_t> samples;
  TZelWave* wave = m->WavePlayer->GetWave();
  TBoxAnswerer boxes;
  explicit TPlayer(int Frames) : samples(Noise(Frames, 7)) {
    WriteWave(folder / "noise.wav", samples);
    w.Show();
    m->CloseInput();
    wave->SetFileName(folder / "noise.wav");
    m->ShowWaveInPlayer();
  }
  bool Run(std::vector<Step> Steps, DWORD Limit = 60000) {
    TScript script(std::move(Steps), [&] { StopAll(m); }, Limit);
    const bool done = script.Run();
    EXPECT_TRUE(done) << "at step " << script.StepReached();
    return done;
  }
};

TEST(Routing, ThePlayerPanelShowsTheFile) {
  TPlayer p(44100 * 3 + 441);
  EXPECT_EQ(p.m->LabFile->GetCaption(), "noise.wav");
  EXPECT_EQ(p.m->labLeft->GetCaption(), TimeToString(3010));
  EXPECT_EQ(p.m->ZelLEDPanel6->GetValue(), 44100);
  EXPECT_EQ(p.m->ZelLEDPanel7->GetValue(), 16);
  EXPECT_EQ(p.m->ZelLEDPanel1->GetValue(), int((44 + (44100 * 3 + 441) * 4) / 1024));
  EXPECT_EQ(p.m->ZelLEDMode2->GetMode(), mStereo);
  EXPECT_TRUE(p.m->TrackBar->GetEnabled());
  EXPECT_EQ(p.m->TrackBar->GetMaxValue(), 3010);
  // The slider moves the texts only.
  p.m->TrackBar->SetPosition(1000);
  EXPECT_EQ(p.m->Label10->GetCaption(), TimeToString(1000));
  EXPECT_EQ(p.m->labLeft->GetCaption(), TimeToString(2010));
  EXPECT_EQ(p.wave->GetPosition(), 0);
}

TEST(Routing, StartPauseResumeAndStopPlayTheFileInOrder) {
  TPlayer p(44100 * 4);
  testsupport::MonitorRecording monitor;
  p.Run({After(0,
               [&] {
                 Click(p.m->btnStart);
                 EXPECT_TRUE(p.m->btnStart->GetDown());
                 EXPECT_EQ(p.m->ZelWaveOut1->GetBufferSize(), 6144);
               }),
         After(1200,
               [&] {
                 Click(p.m->btnPause);
                 EXPECT_TRUE(p.m->PlayPaused);
                 EXPECT_TRUE(p.m->btnPause->GetDown());
               }),
         After(800,
               [&] {
                 Click(p.m->btnStart);
                 EXPECT_FALSE(p.m->btnPause->GetDown());
               }),
         After(1000, [&] {
           Click(p.m->btnStop);
           EXPECT_EQ(p.wave->GetPosition(), 0) << "stop goes back to the start";
           EXPECT_FALSE(p.m->btnStart->GetDown());
           EXPECT_FALSE(p.m->WaveTimer->GetEnabled());
         })});
  const std::vector<int16_t> rec = monitor.Samples();
  const auto loud = LoudStretches(rec);
  ASSERT_EQ(loud.size(), 2u) << "played, paused, played";
  const size_t margin = 2205;
  const TMatch first = FindInFile(rec, loud[0].first + margin, p.samples);
  const TMatch firstEnd = FindInFile(rec, loud[0].second - margin - 1024, p.samples);
  const TMatch second = FindInFile(rec, loud[1].first + margin, p.samples);
  EXPECT_GT(first.Score, 0.5);
  EXPECT_GT(second.Score, 0.5);
  EXPECT_NEAR(first.Offset, long(margin), 2205) << "the file from its start";
  const long pausedAt = firstEnd.Offset + 1024 + long(margin);
  EXPECT_NEAR(second.Offset - long(margin), pausedAt, 2205) << "resumed where it paused";
  EXPECT_GT(loud[1].first - loud[0].second, 44100u / 2) << "silent while paused";
  EXPECT_TRUE(p.boxes.Texts.empty());
}

TEST(Routing, SeeksWhilePlayingMoveOnAndStayWithinTheFile) {
  TPlayer p(44100 * 10);
  int seeks = 0, last = 0, backwards = 0;
  std::vector<Step> steps{After(0, [&] { Click(p.m->btnStart); })};
  for (int i = 0; i < 100; ++i) {
    steps.push_back(After(30, [&p, &seeks, &last, i] {
      const bool forward = p.wave->GetPosition() < 5000;
      Click(forward ? p.m->ZelBitmapButton3 : p.m->ZelBitmapButton4);
      ++seeks;
      EXPECT_TRUE(p.m->ZelWaveOut1->GetState() & dsStarted) << "seek " << i;
      last = p.wave->GetPosition();
    }));
    for (int k = 0; k < 2; ++k)
      steps.push_back(After(10, [&] {
        const int now = p.wave->GetPosition();
        backwards += now < last;
        last = now;
      }));
  }
  steps.push_back(After(0, [&] {
    Click(p.m->btnStop);
    // Stopped, seeks only move, and stay within the file.
    for (int i = 0; i < 12; ++i) Click(p.m->ZelBitmapButton3);
    EXPECT_EQ(p.wave->GetPosition(), 10000);
    EXPECT_EQ(p.m->TrackBar->GetPosition(), 10000);
    for (int i = 0; i < 12; ++i) Click(p.m->ZelBitmapButton4);
    EXPECT_EQ(p.wave->GetPosition(), 0);
    EXPECT_EQ(p.m->TrackBar->GetPosition(), 0);
  }));
  p.Run(steps);
  EXPECT_EQ(seeks, 100);
  EXPECT_EQ(backwards, 0) << "the position only moves on between seeks";
  EXPECT_TRUE(p.boxes.Texts.empty());
}

TEST(Routing, SeekingWhilePlayingIsHeardAtTheNewPlace) {
  TPlayer p(44100 * 6);
  testsupport::MonitorRecording monitor;
  int target = 0;
  p.Run({After(0, [&] { Click(p.m->btnStart); }), After(400,
                                                        [&] {
                                                          Click(p.m->ZelBitmapButton3);  // 600 ms on
                                                          target = p.wave->GetPosition();
                                                        }),
         After(800, [&] { Click(p.m->btnStop); })});
  const std::vector<int16_t> rec = monitor.Samples();
  const auto loud = LoudStretches(rec);
  ASSERT_FALSE(loud.empty());
  // Windows every 50 ms: each comes from the file, and one of them from past the jump.
  long previous = -1, jumps = 0, seams = 0;
  for (size_t at = loud[0].first + 2205; at + 1024 + 2205 < loud[0].second; at += 2205) {
    const TMatch m = FindInFile(rec, at, p.samples);
    if (m.Score < 0.5) {  // a window across the jump holds both places
      ++seams;
      continue;
    }
    if (previous >= 0 && m.Offset - previous > 2205 * 3) ++jumps;
    previous = m.Offset;
  }
  EXPECT_EQ(jumps, 1) << "one jump forward";
  EXPECT_LE(seams, 2);
  EXPECT_GT(target, 600);
}

TEST(Routing, TheLoopReplaysItsStretchAndRefusesAReversedOne) {
  TPlayer p(44100 * 4);
  SetWindowTextA(p.m->edts1->GetHandle(), "500");
  SetWindowTextA(p.m->edte1->GetHandle(), "1500");
  testsupport::MonitorRecording monitor;
  p.Run({After(0,
               [&] {
                 Click(p.m->bntloop1);
                 EXPECT_TRUE(p.m->LoopPlaying);
                 EXPECT_TRUE(p.m->bntloop1->GetDown());
               }),
         After(3000, [&] {
           Click(p.m->btnStop);
           EXPECT_FALSE(p.m->LoopPlaying);
         })});
  const std::vector<int16_t> rec = monitor.Samples();
  const auto loud = LoudStretches(rec);
  ASSERT_FALSE(loud.empty());
  int wraps = 0, windows = 0, found = 0;
  long previous = -1;
  for (size_t at = loud[0].first + 2205; at + 1024 + 2205 < loud[0].second; at += 4410) {
    const TMatch m = FindInFile(rec, at, p.samples);
    ++windows;
    if (m.Score < 0.5) continue;  // across the seam of a jump back
    ++found;
    // The loop's end is checked every 150 ms, and what was queued still plays.
    EXPECT_GE(m.Offset, 22050 - 441);
    EXPECT_LE(m.Offset, 66150 + 44100 / 2);
    if (previous >= 0 && m.Offset < previous) ++wraps;
    previous = m.Offset;
  }
  EXPECT_GE(wraps, 1);
  EXPECT_GE(found, windows * 3 / 4);
  EXPECT_TRUE(p.boxes.Texts.empty());

  SetWindowTextA(p.m->edts1->GetHandle(), "1500");
  SetWindowTextA(p.m->edte1->GetHandle(), "1500");
  Click(p.m->bntloop1);
  EXPECT_EQ(p.boxes.Texts, std::vector<std::string>{TFrmMain::LoopOrderMessage});
  EXPECT_FALSE(p.m->LoopPlaying);
  EXPECT_FALSE(p.m->ZelWaveOut1->GetState() & dsStarted) << "nothing plays";
}

TEST(Routing, StartAndLoopWithoutAFileAskForOne) {
  TMainWindows w;
  TBoxAnswerer boxes;
  w.Show();
  TScript script({After(0,
                        [&] {
                          Click(w.main->btnStart);
                          Click(w.main->bntloop1);
                          EXPECT_EQ(boxes.Texts, (std::vector<std::string>{"Please select a Wave File !",
                                                                           "Please select a Wave File !"}));
                          EXPECT_TRUE(w.main->ZelWaveIn1->GetState() & dsStarted) << "the live input goes on";
                        })},
                 [&] { StopAll(w.main.get()); });
  EXPECT_TRUE(script.Run());
}

// ---- Generator ----------------------------------------------------------------------

// The texts take the locale's decimal separator.
double ParseDb(std::string Text) {
  std::replace(Text.begin(), Text.end(), ',', '.');
  return std::strtod(Text.c_str(), nullptr);
}

TEST(Routing, TheGeneratorPlaysWhatItsPanelShows) {
  TMainWindows w;
  TFrmMain* m = w.main.get();
  TBoxAnswerer boxes;
  w.Show();
  std::unique_ptr<testsupport::MonitorRecording> monitor;
  std::vector<int16_t> at3k, at22k;
  const double expectedDb = 20 * std::log10(8212.0 / 16384);
  TScript script(
      {After(0,
             [&] {
               Command(m, "Frequ1");
               EXPECT_TRUE(m->PanGenerat->GetVisible());
               Click(Named<TControl>(m, "labStart"));
               EXPECT_TRUE(m->ZelWaveOut1->GetState() & dsStarted);
               EXPECT_EQ(m->ZelSpectrum1->GetFFTLength(), 2048);
               // The frequency spin, in steps of 1000, from 1 kHz to 3 kHz: the tone follows.
               ClickRadio(m->RadioGroup2, 3);
               EXPECT_EQ(m->SpinFreq1->GetIncrement(), 1000);
               ClickSpin(m->SpinFreq1, true);
               ClickSpin(m->SpinFreq1, true);
               EXPECT_EQ(m->SpinFreq1->GetValue(), 3000);
             }),
       After(500, [&] { monitor = std::make_unique<testsupport::MonitorRecording>(); }),
       After(1500,
             [&] {
               at3k = monitor->Samples();
               monitor.reset();
               const double binWidth = double(m->ZelSpectrum1->GetSampleRate()) / m->ZelSpectrum1->GetFFTLength();
               EXPECT_NEAR(m->ZelSpectrum1->GetFrameMaximumBin() * binWidth, 3000, 2 * binWidth);
               // The peak texts show the tone's level.
               EXPECT_NEAR(ParseDb(m->Label17->GetCaption()), expectedDb, 0.2) << m->Label17->GetCaption();
               EXPECT_NEAR(ParseDb(m->Label18->GetCaption()), expectedDb, 0.2) << m->Label18->GetCaption();
               EXPECT_NEAR(ParseDb(m->labDB->GetCaption()), expectedDb, 0.005) << m->labDB->GetCaption();
               // The level down by 1000, then the wider time base: half the rate, the
               // same tone.
               ClickSpin(m->ZelLEDSpin18, false);
               EXPECT_EQ(m->ZelGenerator1->GetAmplitude(), 7212);
               EXPECT_EQ(m->Label17->GetCaption(), "-inf") << "a level change starts the peak texts again";
               ClickRadio(m->rgUS, 1);
               EXPECT_EQ(m->ZelGenerator1->GetSampleRate(), 22050);
               EXPECT_TRUE(m->ZelWaveOut1->GetState() & dsStarted);
               EXPECT_EQ(m->ZelWaveOut1->GetWaveFormat()->nSamplesPerSec, 22050u);
             }),
       After(500, [&] { monitor = std::make_unique<testsupport::MonitorRecording>(); }),
       After(1200,
             [&] {
               at22k = monitor->Samples();
               monitor.reset();
               // The wave form: white noise, and back.
               ClickSpin(m->ZelSpinButton5, true);
               EXPECT_EQ(m->LEDWave1->GetCaption(), "WHITE NOISE");
               EXPECT_EQ(m->ZelGenerator1->GetWaveForm(), wfNoise);
               ClickSpin(m->ZelSpinButton5, false);
               EXPECT_EQ(m->LEDWave1->GetCaption(), "SINE");
               Click(Named<TControl>(m, "labStop"));
               EXPECT_FALSE(m->ZelWaveOut1->GetState() & dsStarted);
               EXPECT_EQ(m->ZelSpectrum1->GetFFTLength(), 1024);
             })},
      [&] { StopAll(m); });
  EXPECT_TRUE(script.Run()) << "at step " << script.StepReached();
  const auto tone = testsupport::MeasureTone(at3k, 2, 0, 44100);
  EXPECT_NEAR(tone.frequency, 3000, 15);
  EXPECT_NEAR(tone.levelDbfs, expectedDb, 0.5);
  const auto half = testsupport::MeasureTone(at22k, 2, 0, 44100);
  EXPECT_NEAR(half.frequency, 3000, 15);
  EXPECT_NEAR(half.levelDbfs, 20 * std::log10(7212.0 / 16384), 0.5);
  EXPECT_TRUE(boxes.Texts.empty());
}

TEST(Routing, AFullScaleSquareLightsBothOverloadLampsForASecond) {
  TMainWindows w;
  TFrmMain* m = w.main.get();
  TBoxAnswerer boxes;
  w.Show();
  DWORD stopped = 0;
  TScript script(
      {After(0,
             [&] {
               Command(m, "Frequ1");
               m->ZelGenerator1->SetWaveForm(wfSquare);
               ClickRadio(m->RadioGroup2, 3);
               for (int i = 0; i < 9; ++i) ClickSpin(m->ZelLEDSpin18, true);
               EXPECT_EQ(m->ZelLEDSpin18->GetValue(), 16384);
               Click(Named<TControl>(m, "labStart"));
             }),
       Wait([&] { return m->LEDLeft->GetEnabled() && m->LEDRight->GetEnabled(); }, 5000),
       After(0,
             [&] {
               EXPECT_TRUE(m->overl->GetVisible() && m->overr->GetVisible());
               EXPECT_TRUE(m->TimerOver->GetEnabled());
               Click(Named<TControl>(m, "labStop"));
               stopped = GetTickCount();
             }),
       Wait([&] { return !m->LEDLeft->GetEnabled(); }, 3000),
       After(0,
             [&] {
               EXPECT_LE(GetTickCount() - stopped, 1500u);
               EXPECT_FALSE(m->LEDRight->GetEnabled() || m->overl->GetVisible() || m->overr->GetVisible());
               EXPECT_EQ(m->MaxLevelLeft, -99);
               EXPECT_EQ(m->MaxLevelRight, -99);
               EXPECT_FALSE(m->TimerOver->GetEnabled());
               // A click on a lamp darkens both at once; on a peak text, both texts start
               // again.
               Click(Named<TControl>(m, "labStart"));
             }),
       Wait([&] { return m->LEDLeft->GetEnabled(); }, 5000),
       After(0,
             [&] {
               Click(Named<TControl>(m, "labStop"));
               Click(m->LEDRight);
               EXPECT_FALSE(m->LEDLeft->GetEnabled() || m->LEDRight->GetEnabled() || m->overl->GetVisible());
               Click(m->Label18);
               EXPECT_EQ(m->Label17->GetCaption(), "-inf");
               EXPECT_EQ(m->Label18->GetCaption(), "-inf");
             })},
      [&] { StopAll(m); });
  EXPECT_TRUE(script.Run()) << "at step " << script.StepReached();
  EXPECT_TRUE(boxes.Texts.empty());
}

// ---- Live ---------------------------------------------------------------------------

TEST(Routing, SpaceBringsBackTheLiveInputThatPaplayFeeds) {
  TMainWindows w;
  TFrmMain* m = w.main.get();
  TBoxAnswerer boxes;
  w.Show();
  std::unique_ptr<testsupport::UnixCommand> play;
  double binWidth = 0;
  TScript script(
      {After(0,
             [&] {
               Command(m, "Frequ1");
               Click(Named<TControl>(m, "labStart"));
               Click(Named<TControl>(m, "labStop"));
               SendMessageA(m->GetHandle(), WM_CHAR, ' ', 1);  // the input is closed: it starts
               EXPECT_TRUE(m->ZelWaveIn1->GetState() & dsStarted);
               EXPECT_EQ(m->ZelConnector1->GetInput(), m->ZelWaveIn1);
               binWidth = double(m->ZelSpectrum1->GetSampleRate()) / m->ZelSpectrum1->GetFFTLength();
               play = std::make_unique<testsupport::UnixCommand>(
                   "sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 3 sine 2000 vol 0.5 | "
                   "paplay --raw --rate=44100 --channels=2 --format=s16le");
             }),
       Wait([&] { return std::abs(m->ZelSpectrum1->GetFrameMaximumBin() * binWidth - 2000) <= 2 * binWidth; },
            6000)},
      [&] { StopAll(m); });
  EXPECT_TRUE(script.Run()) << "the tone never showed: " << m->ZelSpectrum1->GetFrameMaximumBin() * binWidth;
  if (play) play->Wait();
  EXPECT_TRUE(boxes.Texts.empty());
}

}  // namespace
