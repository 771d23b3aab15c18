// The main window's routings and transport, driven through its window with real
// messages, played through the PulseAudio null sink and recorded back from its monitor.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "classlib/SysUtils.h"
#include "classlib/Timer.h"
#include "controls/ZelBmpBtn.h"
#include "controls/ZelCstDlg.h"
#include "controls/ZelEdit.h"
#include "controls/ZelLEDLbl.h"
#include "controls/ZelLEDS.h"
#include "controls/ZelSlider.h"
#include "displays/ZelConect.h"
#include "displays/ZelLevel.h"
#include "displays/ZelOscope.h"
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
#include "tests/support/DialogScript.h"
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
// These point at static functions. A call through a pointer has no default arguments, so every
// Wait below names its own time limit.
constexpr auto After = &TScript::After;
constexpr auto Wait = &TScript::Wait;

// Gives null when no component has the name or it is of another class. Callers use the result
// unchecked, so a renamed component breaks the test at that place.
template <class T>
T* Named(TFrmMain* Main, const char* Name) {
  return dynamic_cast<T*>(Main->FindComponent(Name));
}

// ---- Files --------------------------------------------------------------------------

// Stereo 16-bit 44100 Hz noise at about -12 dBFS: every stretch of it is unlike any
// other, so where a recording came from in the file shows by cross-correlation.
std::vector<int16_t> Noise(int Frames, unsigned Seed) {
  // The seed is fixed by the caller, so a test gets the same samples on every run. The left and
  // right samples are drawn in turn and differ; the search in FindInFile uses the left ones.
  std::mt19937 random(Seed);
  std::uniform_int_distribution<int> d(-8000, 8000);
  std::vector<int16_t> s(size_t(Frames) * 2);
  for (auto& v : s) v = int16_t(d(random));
  return s;
}

// Rate and Channels only describe the samples in the header and convert nothing, so they have to
// match how Samples was made.
void WriteWave(const std::string& Name, const std::vector<int16_t>& Samples, int Rate = 44100, int Channels = 2) {
  const std::string data(reinterpret_cast<const char*>(Samples.data()), Samples.size() * 2);
  testsupport::WriteBytes(Name, testsupport::Riff(testsupport::PcmFmt(16, uint16_t(Channels), uint32_t(Rate)) +
                                                  testsupport::Chunk("data", data)));
}

// ---- Recordings ---------------------------------------------------------------------

// The stretches (first frame, end frame) of a stereo recording louder than -40 dBFS, in
// 10 ms windows, joined across gaps shorter than 100 ms.
std::vector<std::pair<size_t, size_t>> LoudStretches(const std::vector<int16_t>& S) {
  // Measures the left channel alone. 441 frames are 10 ms at 44100 Hz, and an effective value of
  // 328 is one hundredth of full scale, which is -40 dB. A last window that is not full is left
  // out.
  const size_t window = 441, frames = S.size() / 2;
  std::vector<std::pair<size_t, size_t>> out;
  for (size_t w = 0; w + window <= frames; w += window) {
    double sum = 0;
    for (size_t i = w; i < w + window; ++i) sum += double(S[2 * i]) * S[2 * i];
    if (std::sqrt(sum / window) < 328) continue;
    // The end of a stretch is exclusive. A loud window at 11025 after a stretch that ended at 8820
    // leaves a gap of 2205 frames, under 4410, and so extends it; a longer gap starts a new
    // stretch.
    if (!out.empty() && w - out.back().second < 4410)
      out.back().second = w + window;
    else
      out.push_back({w, w + window});
  }
  return out;
}

struct TMatch {
  // Stays at -1 with a score of 0 when nothing matched, so callers look at the score before they
  // rely on the offset.
  long Offset = -1;  // frame of the file
  double Score = 0;  // normalised correlation
};

// Where in the file (left channel) the 1024 recorded frames from At come from.
TMatch FindInFile(const std::vector<int16_t>& Recording, size_t At, const std::vector<int16_t>& File) {
  // Slides the 1024 recorded frames along the whole file and keeps the place with the highest
  // correlation. Dividing by both energies makes the score independent of the playback volume: 1
  // is the same wave form, and unrelated noise stays near 0.
  constexpr size_t n = 1024;
  TMatch best;
  // With fewer than 1024 frames left after At there is nothing to compare, and the result is "no
  // match".
  if ((At + n) * 2 > Recording.size()) return best;
  std::vector<float> r(n), f(File.size() / 2);
  double rr = 0;
  for (size_t i = 0; i < n; ++i) rr += double(r[i] = Recording[2 * (At + i)]) * r[i];
  for (size_t i = 0; i < f.size(); ++i) f[i] = File[2 * i];
  // The energy of the file's first window, summed in full once. The file has to hold at least 1024
  // frames for this.
  double ff = 0;
  for (size_t i = 0; i < n; ++i) ff += double(f[i]) * f[i];
  for (size_t o = 0; o + n <= f.size(); ++o) {
    // Moves the energy along by one frame: the sample that enters is added and the one that leaves
    // is taken off, so the window need not be summed again for each offset.
    if (o > 0) ff += double(f[o + n - 1]) * f[o + n - 1] - double(f[o - 1]) * f[o - 1];
    float dot = 0;
    for (size_t i = 0; i < n; ++i) dot += r[i] * f[o + i];
    // The lower bound of 1 keeps digital silence from dividing by zero.
    const double score = dot / std::sqrt(std::max(1.0, rr * ff));
    // Only a strictly better score replaces the best one, so the earliest of equal places wins. A
    // negative correlation is never taken, because the best starts at 0.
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
  // Maps each member's address to its short name, so that the pointers returned by GetInput and
  // GetOutput can be turned into text.
  std::map<TComponent*, std::string> shortName;
  for (const auto& [name, abbreviation] : members) shortName[Main->FindComponent(name)] = abbreviation;
  // A missing link is written "-" and a link to something outside the ten members "?". The lookup
  // asks count first, because the map's [] would add an empty entry.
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
  // Links the player to the trigger, the trigger to the peak detector, and cuts the detector's
  // output. The trigger is closed before its buffer size changes, and the file is set back to its
  // start before the trigger is started.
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
  // If the scan did not run, the rows that interrupt one would pass without showing anything.
  EXPECT_FALSE(Main->Trigger->GetState() & tsClosed) << "the scan runs";
}

// Everything that may play or record stops: the displays' pump ends with it.
void StopAll(TFrmMain* Main) {
  // Handed to the scripts of these tests as their second argument, so playing, recording and
  // scanning are ended in one place.
  Main->wavRecorder->Stop();
  Main->Trigger->Close();
  Main->ZelWaveOut1->Close();
  Main->CloseInput();
}

TEST(Routing, EveryCommandLeavesTheChainAsItsTableSays) {
  // The rows build on one another: each command meets the chain that the row before it left.
  // Moving or removing a row changes what the later ones have to expect.
  TMainWindows w;
  TFrmMain* m = w.main.get();
  testsupport::TFolder folder;
  WriteWave(folder / "ten.wav", Noise(441000, 1));
  m->WavePlayer->GetWave()->SetFileName(folder / "ten.wav");
  m->wavRecorder->GetWave()->SetFileName(folder / "take.wav");
  TBoxAnswerer boxes;
  w.Show();
  // An entry reads input/output. "-/C1 In/C2" means that the wave input has no input and feeds the
  // first connector, which takes from the wave input and feeds the second connector.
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
         // The scan is started first and then interrupted by the command, which has to close the
         // trigger as well as set up its own links.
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
  // The steps refer to the rows instead of copying them, which works because the table and the
  // script live in the same function.
  std::vector<Step> steps;
  for (const Row& r : rows)
    steps.push_back(After(150, [&m, &r] {
      SCOPED_TRACE(r.Command);
      r.Run();
      EXPECT_EQ(Links(m), r.Expected);
      EXPECT_TRUE(m->Trigger->GetState() & tsClosed) << "no scan runs on";
    }));
  // The last row left the file playing, so this step begins with a started output and a stopped
  // input.
  steps.push_back(After(100, [&] {
    EXPECT_TRUE(m->ZelWaveOut1->GetState() & dsStarted) << "playing";
    EXPECT_FALSE(m->ZelWaveIn1->GetState() & dsStarted);
    Click(m->btnStop);
    Command(m, "LineIn1");
    EXPECT_TRUE(m->ZelWaveIn1->GetState() & dsStarted);
    EXPECT_FALSE(m->ZelWaveOut1->GetState() & dsStarted);
    SendMessageA(m->GetHandle(), WM_CHAR, 'x', 1);
    EXPECT_TRUE(m->ZelWaveIn1->GetState() & dsStarted) << "other keys do nothing";
    // The space key toggles: the same key started the closed input in the table above and closes
    // it here.
    SendMessageA(m->GetHandle(), WM_CHAR, ' ', 1);
    EXPECT_FALSE(m->ZelWaveIn1->GetState() & dsStarted) << "space closes a running input";
  }));
  TScript script(steps, [&] { StopAll(m); });
  EXPECT_TRUE(script.Run()) << "at step " << script.StepReached();
  // An error during a command would show as a message box; TBoxAnswerer collects their texts, and
  // none is expected.
  EXPECT_TRUE(boxes.Texts.empty());
}

// ---- Playback -----------------------------------------------------------------------

struct TPlayer {
  // The order of the members matters: the main window pointer is taken from w, and the wave from
  // that pointer, so each has to be declared after what it is made from.
  TMainWindows w;
  TFrmMain* m = w.main.get();
  testsupport::TFolder folder;
  std::vector<int16_t> samples;
  TZelWave* wave = m->WavePlayer->GetWave();
  TBoxAnswerer boxes;
  // The live input is running once the window is shown, so it is closed before the file is put
  // into the player. The panel is refreshed last, when the file name is set.
  explicit TPlayer(int Frames) : samples(Noise(Frames, 7)) {
    WriteWave(folder / "noise.wav", samples);
    w.Show();
    m->CloseInput();
    wave->SetFileName(folder / "noise.wav");
    m->ShowWaveInPlayer();
  }
  // A script that does not finish is reported here as a failure, with the step it reached, so
  // callers may ignore the result.
  bool Run(std::vector<Step> Steps, DWORD Limit = 60000) {
    TScript script(std::move(Steps), [&] { StopAll(m); }, Limit);
    const bool done = script.Run();
    EXPECT_TRUE(done) << "at step " << script.StepReached();
    return done;
  }
};

// A 16-bit sine at half scale, on every channel.
std::vector<int16_t> Sine(double Hz, int Frames, int Rate, int Channels) {
  // The frames are interleaved and each channel gets the same value. The amplitude of 16000 is a
  // little under half of 32767.
  std::vector<int16_t> s(size_t(Frames) * Channels);
  for (int i = 0; i < Frames; ++i)
    for (int c = 0; c < Channels; ++c)
      s[size_t(i) * Channels + c] = int16_t(std::lround(16000 * std::sin(2 * 3.14159265358979 * Hz * i / Rate)));
  return s;
}

TEST(Routing, ThePlayedFileShowsInTheSpectrumWhateverItsFormat) {
  // Each format plays with its own output buffer size (6144, 2048 and 4096 bytes).
  const struct {
    int Rate, Channels;
  } formats[] = {{44100, 2}, {44100, 1}, {22050, 2}};
  TMainWindows w;
  TFrmMain* m = w.main.get();
  testsupport::TFolder folder;
  TBoxAnswerer boxes;
  w.Show();
  std::vector<Step> steps;
  // Each format adds exactly three steps: start, wait, stop. The failure message below relies on
  // that when it divides the step number by 3 to name the format.
  for (const auto& f : formats) {
    const std::string name = folder / ("tone" + std::to_string(f.Rate) + "-" + std::to_string(f.Channels) + ".wav");
    // Three seconds of tone outlast the 2.5 seconds that the wait below allows.
    WriteWave(name, Sine(1500, f.Rate * 3, f.Rate, f.Channels), f.Rate, f.Channels);
    // The name is captured by value, because the loop's variable is gone by the time the script
    // runs.
    steps.push_back(After(100, [m, name] {
      m->WavePlayer->GetWave()->SetFileName(name);
      m->ShowWaveInPlayer();
      Click(m->btnStart);
    }));
    steps.push_back(Wait(
        [m] {
          // Computed anew on each try, since rate and FFT length may change with the format. At
          // 44100 Hz and 1024 points a bin is about 43 Hz wide, so 1500 Hz may show up to 86 Hz
          // away.
          const double binWidth = double(m->ZelSpectrum1->GetSampleRate()) / m->ZelSpectrum1->GetFFTLength();
          return std::abs(m->ZelSpectrum1->GetFrameMaximumBin() * binWidth - 1500) <= 2 * binWidth;
        },
        2500));
    steps.push_back(After(0, [m] { Click(m->btnStop); }));
  }
  TScript script(steps, [&] { StopAll(m); });
  EXPECT_TRUE(script.Run()) << "no 1.5 kHz in the spectrum for format " << (script.StepReached() - 1) / 3 << ", "
                            << m->ZelSpectrum1->GetFFTLength() << " points, output buffer "
                            << m->ZelWaveOut1->GetBufferSize();
  EXPECT_TRUE(boxes.Texts.empty());
}

TEST(Routing, ThePlayerPanelShowsTheFile) {
  // 132300 + 441 frames at 44100 Hz last 3010 ms, the number that the time text and the slider's
  // range are checked against.
  TPlayer p(44100 * 3 + 441);
  EXPECT_EQ(p.m->LabFile->GetCaption(), "noise.wav");
  EXPECT_EQ(p.m->labLeft->GetCaption(), TimeToString(3010));
  EXPECT_EQ(p.m->ZelLEDPanel6->GetValue(), 44100);
  EXPECT_EQ(p.m->ZelLEDPanel7->GetValue(), 16);
  // The size panel counts whole kilobytes: 44 header bytes and 132741 frames of 4 bytes are 531008
  // bytes, which gives 518.
  EXPECT_EQ(p.m->ZelLEDPanel1->GetValue(), int((44 + (44100 * 3 + 441) * 4) / 1024));
  EXPECT_EQ(p.m->ZelLEDMode2->GetMode(), mStereo);
  EXPECT_TRUE(p.m->TrackBar->GetEnabled());
  EXPECT_EQ(p.m->TrackBar->GetMaxValue(), 3010);
  // The slider moves the texts only.
  p.m->TrackBar->SetPosition(1000);
  // One text shows the slider's place and the other what is left of the file, 3010 - 1000 = 2010.
  // The wave's own position stays at 0.
  EXPECT_EQ(p.m->Label10->GetCaption(), TimeToString(1000));
  EXPECT_EQ(p.m->labLeft->GetCaption(), TimeToString(2010));
  EXPECT_EQ(p.wave->GetPosition(), 0);
}

TEST(Routing, StartPauseResumeAndStopPlayTheFileInOrder) {
  // Four seconds of file are more than the 2.2 seconds that get played, so the end of the file is
  // not reached.
  TPlayer p(44100 * 4);
  // Recording starts before the first click, so the beginning of the playback is on it.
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
  // The pause of 800 ms is far longer than the 100 ms gaps that LoudStretches joins, so pausing
  // has to split the sound in two.
  ASSERT_EQ(loud.size(), 2u) << "played, paused, played";
  // Keeps the windows 50 ms away from the edges of a stretch, where a 10 ms loudness window may
  // still hold some silence.
  const size_t margin = 2205;
  const TMatch first = FindInFile(rec, loud[0].first + margin, p.samples);
  // The last full window of the first stretch, ending one margin before the sound does.
  const TMatch firstEnd = FindInFile(rec, loud[0].second - margin - 1024, p.samples);
  const TMatch second = FindInFile(rec, loud[1].first + margin, p.samples);
  EXPECT_GT(first.Score, 0.5);
  EXPECT_GT(second.Score, 0.5);
  // The window begins one margin after the sound does, so a file played from its start is found at
  // about the margin and not at 0.
  EXPECT_NEAR(first.Offset, long(margin), 2205) << "the file from its start";
  // From the start of that window to the end of the sound are 1024 frames and one margin: found at
  // 50000, the pause came at 53229.
  const long pausedAt = firstEnd.Offset + 1024 + long(margin);
  EXPECT_NEAR(second.Offset - long(margin), pausedAt, 2205) << "resumed where it paused";
  // The recording has to be silent for more than half a second of the 800 ms pause; the rest
  // allows for sound that was still queued.
  EXPECT_GT(loud[1].first - loud[0].second, 44100u / 2) << "silent while paused";
  EXPECT_TRUE(p.boxes.Texts.empty());
}

TEST(Routing, SeeksWhilePlayingMoveOnAndStayWithinTheFile) {
  TPlayer p(44100 * 10);
  int seeks = 0, last = 0, backwards = 0;
  // The step list is built up front and run in one go. The counters live outside the steps, which
  // refer to them.
  std::vector<Step> steps{After(0, [&] { Click(p.m->btnStart); })};
  for (int i = 0; i < 100; ++i) {
    steps.push_back(After(30, [&p, &seeks, &last, i] {
      // Seeks go forward in the first half of the ten seconds and back in the second half, so the
      // position stays around the middle and the file does not run out.
      const bool forward = p.wave->GetPosition() < 5000;
      Click(forward ? p.m->ZelBitmapButton3 : p.m->ZelBitmapButton4);
      ++seeks;
      EXPECT_TRUE(p.m->ZelWaveOut1->GetState() & dsStarted) << "seek " << i;
      // Read after the click, so a seek backwards is not itself counted as the position running
      // back.
      last = p.wave->GetPosition();
    }));
    for (int k = 0; k < 2; ++k)
      steps.push_back(After(10, [&] {
        // Two looks after each seek, 10 ms apart. An equal position is accepted; only a smaller
        // one counts as backwards.
        const int now = p.wave->GetPosition();
        backwards += now < last;
        last = now;
      }));
  }
  steps.push_back(After(0, [&] {
    Click(p.m->btnStop);
    // Stopped, seeks only move, and stay within the file.
    for (int i = 0; i < 12; ++i) Click(p.m->ZelBitmapButton3);
    // Twelve clicks go further than the file is long, so the position has to stop at its length of
    // 10000 ms, and on the way back at 0.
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
  // The jump is judged from the sound that came out; the position that the player reports is
  // checked separately at the end.
  testsupport::MonitorRecording monitor;
  int target = 0;
  p.Run({After(0, [&] { Click(p.m->btnStart); }), After(400,
                                                        [&] {
                                                          Click(p.m->ZelBitmapButton3);  // 600 ms on
                                                          // The position just after the seek, which holds the
                                                          // time already played as well as the jump.
                                                          target = p.wave->GetPosition();
                                                        }),
         After(800, [&] { Click(p.m->btnStop); })});
  const std::vector<int16_t> rec = monitor.Samples();
  const auto loud = LoudStretches(rec);
  ASSERT_FALSE(loud.empty());
  // Windows every 50 ms: each comes from the file, and one of them from past the jump.
  long previous = -1, jumps = 0, seams = 0;
  // Windows start every 2205 frames, which is 50 ms. The bound keeps the last one a margin away
  // from the end of the sound.
  for (size_t at = loud[0].first + 2205; at + 1024 + 2205 < loud[0].second; at += 2205) {
    const TMatch m = FindInFile(rec, at, p.samples);
    if (m.Score < 0.5) {  // a window across the jump holds both places
      ++seams;
      continue;
    }
    // Plain playing moves 2205 frames on per window. Even with two skipped windows in between, the
    // step is 6615 and does not exceed the limit, so only a real jump counts.
    if (previous >= 0 && m.Offset - previous > 2205 * 3) ++jumps;
    previous = m.Offset;
  }
  EXPECT_EQ(jumps, 1) << "one jump forward";
  EXPECT_LE(seams, 2);
  // Shows that the seek landed beyond 600 ms, so the jump heard in the recording was one forward
  // into the file.
  EXPECT_GT(target, 600);
}

TEST(Routing, TheLoopReplaysItsStretchAndRefusesAReversedOne) {
  TPlayer p(44100 * 4);
  // The limits are typed as milliseconds: 500 to 1500 are frames 22050 to 66150 of the file.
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
  // Counts the windows looked at, those clearly found in the file, and the times the sound went
  // back.
  int wraps = 0, windows = 0, found = 0;
  long previous = -1;
  // One window every 100 ms, which gives about ten looks at each pass of the one second loop.
  for (size_t at = loud[0].first + 2205; at + 1024 + 2205 < loud[0].second; at += 4410) {
    const TMatch m = FindInFile(rec, at, p.samples);
    ++windows;
    if (m.Score < 0.5) continue;  // across the seam of a jump back
    ++found;
    // The loop's end is checked every 150 ms, and what was queued still plays.
    EXPECT_GE(m.Offset, 22050 - 441);
    // The upper limit leaves half a second after the loop's end for the late check and the queued
    // sound. The lower limit above allows just 10 ms, as nothing should sound from before the
    // loop.
    EXPECT_LE(m.Offset, 66150 + 44100 / 2);
    // A window found earlier in the file than the one before it means that the loop has jumped
    // back.
    if (previous >= 0 && m.Offset < previous) ++wraps;
    previous = m.Offset;
  }
  EXPECT_GE(wraps, 1);
  // Windows that hold the seam of a jump are not found, so a quarter of them may be missing.
  EXPECT_GE(found, windows * 3 / 4);
  EXPECT_TRUE(p.boxes.Texts.empty());

  // Start and end are made equal: an empty stretch is refused in the same way as a reversed one.
  // The box has to come once and the player has to stay stopped.
  SetWindowTextA(p.m->edts1->GetHandle(), "1500");
  SetWindowTextA(p.m->edte1->GetHandle(), "1500");
  Click(p.m->bntloop1);
  EXPECT_EQ(p.boxes.Texts, std::vector<std::string>{TFrmMain::LoopOrderMessage});
  EXPECT_FALSE(p.m->LoopPlaying);
  EXPECT_FALSE(p.m->ZelWaveOut1->GetState() & dsStarted) << "nothing plays";
}

TEST(Routing, StartAndLoopWithoutAFileAskForOne) {
  // No file is put into the player here, in contrast to the tests built on TPlayer.
  TMainWindows w;
  TBoxAnswerer boxes;
  w.Show();
  TScript script({After(0,
                        [&] {
                          Click(w.main->btnStart);
                          Click(w.main->bntloop1);
                          // Both buttons ask with the same text, and neither has touched the live
                          // input that began when the window was shown.
                          EXPECT_EQ(boxes.Texts, (std::vector<std::string>{"Please select a Wave File !",
                                                                           "Please select a Wave File !"}));
                          EXPECT_TRUE(w.main->ZelWaveIn1->GetState() & dsStarted) << "the live input goes on";
                        })},
                 [&] { StopAll(w.main.get()); });
  EXPECT_TRUE(script.Run());
}

// ---- Recording ----------------------------------------------------------------------

using testsupport::FindDialogItem;
using testsupport::FindOtherDialog;
using testsupport::PressButton;
using testsupport::TDialogScript;

// The record dialog's window while it is up.
HWND RecordDialog(TFrmMain* Main) {
  // Null while the dialog has no window or a hidden one; the steps below then return false and are
  // tried again.
  HWND w = Main->recWavDlg->GetHandle();
  return w && IsWindowVisible(w) ? w : nullptr;
}

// A step that types Name into the record dialog's name field and presses Save, once the
// dialog has settled: while it starts up it may still fill the field itself.
TDialogScript::TStep ChooseTarget(TFrmMain* Main, std::string Name) {
  // The step is called repeatedly and may be copied, so what it remembers between calls is held by
  // a shared pointer: the window it saw and the time it first saw it.
  auto seen = std::make_shared<std::pair<HWND, DWORD>>(nullptr, 0);
  return [Main, Name, seen] {
    HWND window = RecordDialog(Main);
    HWND field = window ? FindDialogItem(window, 1152) : nullptr;
    if (!field && window) field = FindDialogItem(window, 1148);
    if (!field) return false;
    // Another window than the one remembered starts the wait again, as when the dialog is opened a
    // second time.
    if (seen->first != window) *seen = {window, GetTickCount()};
    // First seen at tick 5000, the dialog is filled in from tick 5300 on. The unsigned subtraction
    // stays right when the tick counter wraps around.
    if (GetTickCount() - seen->second < 300) return false;
    SetWindowTextA(field, Name.c_str());
    return PressButton(window, IDOK);
  };
}

// A step that answers the dialog's question whether to replace an existing file.
TDialogScript::TStep AnswerReplace(TFrmMain* Main, int Answer) {
  // Waits for a second dialog beside the record dialog that has a button with the id in Answer, so
  // IDYES and IDNO both go through here.
  return [Main, Answer] {
    HWND box = FindOtherDialog(RecordDialog(Main));
    if (!box || !FindDialogItem(box, Answer)) return false;
    return PressButton(box, Answer);
  };
}

// A step that cancels the record dialog once no question is up over it.
TDialogScript::TStep CancelDialog(TFrmMain* Main) {
  return [Main] {
    HWND window = RecordDialog(Main);
    if (!window) return false;
    // A dialog with a "No" button is the question about replacing. While that is up, pressing
    // Cancel below it would come too early, so the step tries again.
    HWND box = FindOtherDialog(window);
    if (box && FindDialogItem(box, IDNO)) return false;
    return PressButton(window, IDCANCEL);
  };
}

// Clicks the record button while the dialog steps run; true when they all ran.
bool ChooseWithDialog(TFrmMain* Main, std::vector<TDialogScript::TStep> Steps) {
  // The steps are set up before the click, because the click does not return until the dialog is
  // closed.
  TDialogScript dialog(std::move(Steps));
  Click(Main->bntRec);
  return dialog.Finished();
}

// A tone that paplay plays into the null sink for Seconds, which the recorder hears
// from the sink's monitor.
std::unique_ptr<testsupport::UnixCommand> PlayTone(int Hz, int Seconds) {
  // sox writes raw 16-bit stereo at 44100 Hz, and the paplay options have to say the same, since
  // raw data has no header. The caller keeps the returned command and waits for it at the end.
  return std::make_unique<testsupport::UnixCommand>(
      "sox -q -n -r 44100 -c 2 -b 16 -t raw - synth " + std::to_string(Seconds) + " sine " + std::to_string(Hz) +
      " vol 0.5 | paplay --raw --rate=44100 --channels=2 --format=s16le");
}

struct TWaveOnDisk {
  uint16_t Tag = 0, Channels = 0, Bits = 0;
  uint32_t Rate = 0;
  std::vector<int16_t> Samples;
  // Set only when a format chunk was found and a data chunk was present in full.
  bool Valid = false;
};

TWaveOnDisk ReadWave(const std::string& Name) {
  // Reads the file independently of the program's own wave code, so a header that the program
  // writes and reads wrongly in the same way still shows. It walks the chunks and skips those it
  // does not know.
  TWaveOnDisk w;
  const std::string f = testsupport::ReadBytes(Name);
  // A file too short for the 12 byte RIFF header, or without its two marks, comes back with Valid
  // false.
  if (f.size() < 12 || f.compare(0, 4, "RIFF") != 0 || f.compare(8, 4, "WAVE") != 0) return w;
  bool fmt = false, data = false;
  for (size_t pos = 12; pos + 8 <= f.size();) {
    uint32_t size;
    std::memcpy(&size, &f[pos + 4], 4);
    const std::string id = f.substr(pos, 4);
    // The 8 byte chunk header and the 16 bytes of the basic format make the 24 bytes that have to
    // be present. The offsets below count from the start of the chunk.
    if (id == "fmt " && size >= 16 && pos + 24 <= f.size()) {
      std::memcpy(&w.Tag, &f[pos + 8], 2);
      std::memcpy(&w.Channels, &f[pos + 10], 2);
      std::memcpy(&w.Rate, &f[pos + 12], 4);
      std::memcpy(&w.Bits, &f[pos + 22], 2);
      fmt = true;
    } else if (id == "data") {
      // Takes no more than the file really holds, so a header that promises too much does not read
      // past the end.
      const size_t n = std::min<size_t>(size, f.size() - pos - 8) / 2;
      w.Samples.resize(n);
      std::memcpy(w.Samples.data(), &f[pos + 8], n * 2);
      // False when the data is cut short, or when its size is odd and so not a whole number of
      // 16-bit samples.
      data = n * 2 == size;
    }
    // RIFF chunks are padded to an even length: one with 5 bytes of content is followed by the
    // next after 8 + 5 + 1 = 14 bytes.
    pos += 8 + size + (size & 1);
  }
  w.Valid = fmt && data;
  return w;
}

// Milliseconds of a time text as "m:ss.zzz".
int TextMs(const std::string& Text) {
  // "1:02.250" gives 62250. A text that does not hold the three numbers gives -1, which no
  // comparison with a real position accepts.
  int minutes = 0, seconds = 0, ms = 0;
  if (std::sscanf(Text.c_str(), "%d:%d.%d", &minutes, &seconds, &ms) != 3) return -1;
  return (minutes * 60 + seconds) * 1000 + ms;
}

// The recorder's 4096-byte buffer at 44100 Hz, 16 bits, stereo, in milliseconds.
constexpr int RecordBufferMs = 4096 * 1000 / (44100 * 4) + 1;

TEST(Routing, TwoSecondsRecordedLandInThePlayerPanel) {
  TMainWindows w;
  TFrmMain* m = w.main.get();
  testsupport::TFolder folder;
  const std::string target = folder / "take.wav";
  TBoxAnswerer boxes;
  w.Show();
  // Declared outside the script, so the player process and the times survive from one step to the
  // next and can be used after the run.
  std::unique_ptr<testsupport::UnixCommand> tone;
  DWORD started = 0, stopped = 0;
  int positionBeforeStop = 0;
  TScript script(
      {After(0,
             [&] {
               // Five seconds of tone cover the dialog, the wait of 800 ms and the two seconds of
               // recording.
               tone = PlayTone(1500, 5);
               // The first click asks for the file; recording waits for the next one.
               EXPECT_TRUE(ChooseWithDialog(m, {ChooseTarget(m, target)}));
               EXPECT_EQ(m->wavRecorder->GetWave()->GetFileName(), target);
               EXPECT_FALSE(m->wavRecorder->GetState() & dsStarted);
               EXPECT_FALSE(m->bntRec->GetDown());
             }),
       After(800,
             [&] {
               // The target is already chosen, so this second click starts the recording without a
               // dialog.
               Click(m->bntRec);
               started = GetTickCount();
               EXPECT_TRUE(m->wavRecorder->GetState() & dsStarted);
               EXPECT_TRUE(m->bntRec->GetDown());
               EXPECT_EQ(m->labRec->GetCaption(), "take.wav");
               EXPECT_EQ(m->ZelConnector1->GetInput(), m->wavRecorder) << "the displays show what is recorded";
             }),
       After(2000,
             [&] {
               // The position text follows the recording, a timer tick behind at most.
               EXPECT_NEAR(TextMs(m->Label10->GetCaption()), m->wavRecorder->GetPosition(), 200)
                   << m->Label10->GetCaption();
               const double binWidth = double(m->ZelSpectrum1->GetSampleRate()) / m->ZelSpectrum1->GetFFTLength();
               EXPECT_NEAR(m->ZelSpectrum1->GetFrameMaximumBin() * binWidth, 1500, 2 * binWidth)
                   << "the spectrum shows what is recorded";
               // Read before the click on Stop, because stopping takes the file away from the
               // recorder, as the checks below show.
               positionBeforeStop = m->wavRecorder->GetPosition();
               stopped = GetTickCount();
               Click(m->btnStop);
             })},
      [&] { StopAll(m); });
  EXPECT_TRUE(script.Run()) << "at step " << script.StepReached();
  // Waits for the tone to end, so that it does not sound into the test that comes next.
  if (tone) tone->Wait();
  // The player panel shows the new file.
  TZelWave* wave = m->WavePlayer->GetWave();
  EXPECT_EQ(wave->GetFileName(), target);
  EXPECT_EQ(m->LabFile->GetCaption(), "take.wav");
  EXPECT_EQ(m->labRec->GetCaption(), "");
  EXPECT_FALSE(m->bntRec->GetDown());
  // With no name left in the recorder, the next click on record asks for a target again.
  EXPECT_TRUE(m->wavRecorder->GetWave()->GetFileName().empty());
  EXPECT_EQ(m->ZelLEDPanel6->GetValue(), 44100);
  EXPECT_EQ(m->ZelLEDPanel7->GetValue(), 16);
  EXPECT_EQ(m->ZelLEDMode2->GetMode(), mStereo);
  EXPECT_EQ(m->ZelLEDPanel1->GetValue(), int(FileSizeOf(target) / 1024));
  // The wave's data size is a time in milliseconds here. The player stands at the start of the new
  // file, so the time left is all of it.
  EXPECT_EQ(m->labLeft->GetCaption(), TimeToString(wave->GetDataSize()));
  EXPECT_TRUE(m->TrackBar->GetEnabled());
  EXPECT_EQ(m->TrackBar->GetMaxValue(), wave->GetDataSize());
  // Two seconds, to within a buffer of what the recorder counted.
  EXPECT_NEAR(wave->GetDataSize(), positionBeforeStop, RecordBufferMs);
  // The clock is read outside the recorder, so this check is looser: two buffers of 24 ms and
  // another 30 ms, 78 ms in all.
  EXPECT_NEAR(wave->GetDataSize(), int(stopped - started), 2 * RecordBufferMs + 30);
  // The file on disk: the format shown, and the tone that played.
  const TWaveOnDisk file = ReadWave(target);
  ASSERT_TRUE(file.Valid);
  EXPECT_EQ(file.Tag, 1);
  EXPECT_EQ(file.Channels, 2);
  EXPECT_EQ(file.Bits, 16);
  EXPECT_EQ(file.Rate, 44100u);
  // Frames divided by 44.1 are milliseconds, so the samples on disk have to last as long as the
  // program says.
  EXPECT_NEAR(double(file.Samples.size()) / 2 / 44.1, wave->GetDataSize(), 1);
  // The file consists of a plain 44 byte header and the samples, with no other chunks.
  EXPECT_EQ(FileSizeOf(target), int64_t(file.Samples.size() * 2 + 44));
  const auto heard = testsupport::MeasureTone(file.Samples, 2, 0, 44100);
  EXPECT_NEAR(heard.frequency, 1500, 10);
  // The tone has to fill at least 1.5 of the two seconds, so a recording that is mostly silence
  // would fail although its frequency is right.
  EXPECT_GT(heard.seconds, 1.5);
  EXPECT_TRUE(boxes.Texts.empty());
}

TEST(Routing, AnExistingRecordingTargetIsReplacedOnlyWhenTheUserSaysSo) {
  TMainWindows w;
  TFrmMain* m = w.main.get();
  testsupport::TFolder folder;
  const std::string target = folder / "old.wav";
  // The old file is half a second of noise and the new recording one second of a 700 Hz tone, so
  // both length and content tell which of them is on disk.
  WriteWave(target, Noise(44100 / 2, 3));
  const std::string before = testsupport::ReadBytes(target);
  TBoxAnswerer boxes;
  w.Show();
  std::unique_ptr<testsupport::UnixCommand> tone;
  TScript script(
      {After(0,
             [&] {
               // No: the dialog stays, and is cancelled; nothing is chosen.
               EXPECT_TRUE(ChooseWithDialog(m, {ChooseTarget(m, target), AnswerReplace(m, IDNO), CancelDialog(m)}));
               // After "No" and Cancel the recorder has no target, so the click that follows opens
               // the dialog again.
               EXPECT_TRUE(m->wavRecorder->GetWave()->GetFileName().empty());
               // The comparison is made inside EXPECT_TRUE, so a failure does not print the bytes
               // of both files.
               EXPECT_TRUE(testsupport::ReadBytes(target) == before);
               // Yes: the file is the target, still untouched until recording starts.
               EXPECT_TRUE(ChooseWithDialog(m, {ChooseTarget(m, target), AnswerReplace(m, IDYES)}));
               EXPECT_EQ(m->wavRecorder->GetWave()->GetFileName(), target);
               EXPECT_TRUE(testsupport::ReadBytes(target) == before);
               // Started last in this step, so its three seconds are not used up by the dialogs
               // above.
               tone = PlayTone(700, 3);
             }),
       After(500, [&] { Click(m->bntRec); }), After(1000, [&] { Click(m->btnStop); })},
      [&] { StopAll(m); });
  EXPECT_TRUE(script.Run()) << "at step " << script.StepReached();
  if (tone) tone->Wait();
  const TWaveOnDisk file = ReadWave(target);
  ASSERT_TRUE(file.Valid);
  // Much more than the old half second, so the old samples are neither kept nor counted in.
  EXPECT_NEAR(double(file.Samples.size()) / 2 / 44100, 1.0, 0.1) << "the recording replaced the old file";
  EXPECT_NEAR(testsupport::MeasureTone(file.Samples, 2, 0, 44100).frequency, 700, 10);
  EXPECT_EQ(m->LabFile->GetCaption(), "old.wav");
  EXPECT_TRUE(boxes.Texts.empty());
}

// A folder that nobody may write into, not even the superuser (immutable where the file
// system allows it), made writable again and removed at the end.
struct TReadOnlyFolder {
  // The process number keeps the folder apart from that of another run. The Windows path is made
  // from this one and therefore has to be declared after it.
  std::string Unix = testsupport::UnixTempPath("rec-ro-" + std::to_string(GetCurrentProcessId()));
  std::string Windows = testsupport::WindowsPathOfUnix(Unix) + "\\";
  // A superuser passes over the permission bits, so the immutable flag is tried as well. A file
  // system without that flag is accepted, and Writable then tells whether the lock holds.
  TReadOnlyFolder() {
    testsupport::RunUnix("mkdir -p " + Unix + " && chmod 555 " + Unix + " && (chattr +i " + Unix +
                         " 2>/dev/null || true)");
  }
  // Undoes the steps in reverse. The flag has to go first, since neither the permissions nor the
  // folder can be changed while it is set.
  ~TReadOnlyFolder() { testsupport::RunUnix("chattr -i " + Unix + " 2>/dev/null; chmod 755 " + Unix + "; rm -rf " + Unix); }
  // Tries to create a file instead of reading permissions, which is the one answer that also holds
  // for a superuser. The probe is deleted again if it could be made.
  bool Writable() const {
    HANDLE h = CreateFileA((Windows + "probe").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    DeleteFileA((Windows + "probe").c_str());
    return true;
  }
};

TEST(Routing, ARecordingTargetInAReadOnlyFolderIsRefusedAndNothingIsLost) {
  // Declared before the player, so it is destroyed after it and the folder is removed when the
  // program's windows are gone.
  TReadOnlyFolder locked;
  if (locked.Writable()) GTEST_SKIP() << "this machine lets the tests write into any folder";
  TPlayer p(44100);
  TFrmMain* m = p.m;
  const std::string target = locked.Windows + "take.wav";
  // The label's text before the attempt, to show that a refused recording does not change it.
  const std::string stored = m->labRec->GetCaption();
  p.Run({After(0, [&] {
    SendMessageA(m->GetHandle(), WM_CHAR, ' ', 1);  // the live analysis runs
    // The live input has to run for the later check that it goes on; TPlayer had closed it.
    ASSERT_TRUE(m->ZelWaveIn1->GetState() & dsStarted);
    EXPECT_TRUE(ChooseWithDialog(m, {ChooseTarget(m, target)}));
    // The dialog has accepted the name. The refusal comes with this click, when the file would
    // have to be created.
    Click(m->bntRec);
    ASSERT_EQ(p.boxes.Texts.size(), 1u);
    EXPECT_NE(p.boxes.Texts[0].find("create"), std::string::npos) << p.boxes.Texts[0];
    EXPECT_FALSE(m->wavRecorder->GetState() & dsStarted);
    EXPECT_FALSE(m->bntRec->GetDown()) << "nothing records";
    EXPECT_EQ(m->labRec->GetCaption(), stored);
    EXPECT_TRUE(m->ZelWaveIn1->GetState() & dsStarted) << "the live analysis goes on";
    EXPECT_EQ(m->ZelConnector1->GetInput(), m->ZelWaveIn1);
    // The next click asks for another target.
    EXPECT_TRUE(ChooseWithDialog(m, {CancelDialog(m)}));
    // Still the one message from before: asking for another target and cancelling adds none.
    EXPECT_EQ(p.boxes.Texts.size(), 1u);
    // Stop keeps the player's file.
    Click(m->btnStop);
    EXPECT_EQ(m->WavePlayer->GetWave()->GetFileName(), p.folder / "noise.wav");
    EXPECT_EQ(m->LabFile->GetCaption(), "noise.wav");
  })});
  // The refused recording left no empty file behind.
  EXPECT_EQ(GetFileAttributesA(target.c_str()), INVALID_FILE_ATTRIBUTES);
}

// ---- Generator ----------------------------------------------------------------------

// The texts take the locale's decimal separator.
double ParseDb(std::string Text) {
  // strtod expects a point in the C locale. The text "-inf" is read as minus infinity, so a peak
  // text that was not filled fails the comparison.
  std::replace(Text.begin(), Text.end(), ',', '.');
  return std::strtod(Text.c_str(), nullptr);
}

TEST(Routing, TheGeneratorPlaysWhatItsPanelShows) {
  TMainWindows w;
  TFrmMain* m = w.main.get();
  TBoxAnswerer boxes;
  w.Show();
  // Made and dropped inside the steps, so that each recording holds just one state of the
  // generator.
  std::unique_ptr<testsupport::MonitorRecording> monitor;
  std::vector<int16_t> at3k, at22k;
  // The panel's level is relative to 16384: 8212 is about half of it, close to -6.0 dB.
  const double expectedDb = 20 * std::log10(8212.0 / 16384);
  TScript script(
      {After(0,
             [&] {
               Command(m, "Frequ1");
               EXPECT_TRUE(m->PanGenerat->GetVisible());
               Click(Named<TControl>(m, "labStart"));
               EXPECT_TRUE(m->ZelWaveOut1->GetState() & dsStarted);
               // The generator uses 2048 points for the spectrum; the last step checks that
               // stopping returns to 1024.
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
               // The samples are taken before the recording is dropped with the line after it.
               at3k = monitor->Samples();
               monitor.reset();
               const double binWidth = double(m->ZelSpectrum1->GetSampleRate()) / m->ZelSpectrum1->GetFFTLength();
               // With the longer FFT a bin is half as wide, so the tolerance of two bins is about
               // 43 Hz at 44100 Hz.
               EXPECT_NEAR(m->ZelSpectrum1->GetFrameMaximumBin() * binWidth, 3000, 2 * binWidth);
               // The peak texts show the tone's level.
               EXPECT_NEAR(ParseDb(m->Label17->GetCaption()), expectedDb, 0.2) << m->Label17->GetCaption();
               EXPECT_NEAR(ParseDb(m->Label18->GetCaption()), expectedDb, 0.2) << m->Label18->GetCaption();
               EXPECT_NEAR(ParseDb(m->labDB->GetCaption()), expectedDb, 0.005) << m->labDB->GetCaption();
               // The level down by 1000, then the wider time base: half the rate, the
               // same tone.
               ClickSpin(m->ZelLEDSpin18, false);
               // One click down from 8212 by 1000 gives 7212, the level that the second recording
               // is measured against.
               EXPECT_EQ(m->ZelGenerator1->GetAmplitude(), 7212);
               // Checked right after the click, before new sound can fill the text again.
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
               // The text on the panel and the wave form in the generator are checked together, so
               // that the two cannot drift apart unseen.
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
  // The monitor records at 44100 Hz even though the output now plays at 22050, so the rate given
  // here is the monitor's.
  const auto half = testsupport::MeasureTone(at22k, 2, 0, 44100);
  EXPECT_NEAR(half.frequency, 3000, 15);
  // 7212 of 16384 is about -7.1 dB, a little more than 1 dB below the first recording.
  EXPECT_NEAR(half.levelDbfs, 20 * std::log10(7212.0 / 16384), 0.5);
  EXPECT_TRUE(boxes.Texts.empty());
}

TEST(Routing, AFullScaleSquareLightsBothOverloadLampsForASecond) {
  TMainWindows w;
  TFrmMain* m = w.main.get();
  TBoxAnswerer boxes;
  w.Show();
  // Set in one step and read in a later one to time how long the lamps stay on.
  DWORD stopped = 0;
  TScript script(
      {After(0,
             [&] {
               Command(m, "Frequ1");
               m->ZelGenerator1->SetWaveForm(wfSquare);
               ClickRadio(m->RadioGroup2, 3);
               // Eight clicks of 1000 lead from 8212 to 16212. The ninth would pass full scale and
               // has to stop at 16384.
               for (int i = 0; i < 9; ++i) ClickSpin(m->ZelLEDSpin18, true);
               EXPECT_EQ(m->ZelLEDSpin18->GetValue(), 16384);
               Click(Named<TControl>(m, "labStart"));
             }),
       Wait([&] { return m->LEDLeft->GetEnabled() && m->LEDRight->GetEnabled(); }, 5000),
       After(0,
             [&] {
               // The lamps, the overload signs and the timer that turns them off again have to be
               // on together.
               EXPECT_TRUE(m->overl->GetVisible() && m->overr->GetVisible());
               EXPECT_TRUE(m->TimerOver->GetEnabled());
               Click(Named<TControl>(m, "labStop"));
               // Taken after the sound has stopped, so that the time measured holds no new
               // overload.
               stopped = GetTickCount();
             }),
       Wait([&] { return !m->LEDLeft->GetEnabled(); }, 3000),
       After(0,
             [&] {
               // Allows 1.5 seconds for the lamps' second, which leaves room for the timer and the
               // script's polling.
               EXPECT_LE(GetTickCount() - stopped, 1500u);
               EXPECT_FALSE(m->LEDRight->GetEnabled() || m->overl->GetVisible() || m->overr->GetVisible());
               // When the lamps go out, both held maxima are back at -99 and the timer is off.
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
               // The sound is stopped before the lamp is clicked; a running square wave would
               // light it again at once.
               Click(Named<TControl>(m, "labStop"));
               Click(m->LEDRight);
               EXPECT_FALSE(m->LEDLeft->GetEnabled() || m->LEDRight->GetEnabled() || m->overl->GetVisible());
               Click(m->Label18);
               // The click was on the right channel's text and the left one has to start again
               // with it.
               EXPECT_EQ(m->Label17->GetCaption(), "-inf");
               EXPECT_EQ(m->Label18->GetCaption(), "-inf");
             })},
      [&] { StopAll(m); });
  EXPECT_TRUE(script.Run()) << "at step " << script.StepReached();
  EXPECT_TRUE(boxes.Texts.empty());
}

// ---- Pictures -----------------------------------------------------------------------

// What the screen shows of a control (or a window), pixel by pixel, painted first.
struct TShot {
  int Width = 0, Height = 0;
  std::vector<uint32_t> Pixels;
  bool operator==(const TShot& Other) const {
    return Width == Other.Width && Height == Other.Height && Pixels == Other.Pixels;
  }
  // Pixels whose colour differs from Other's at the same place.
  size_t Differing(const TShot& Other) const {
    // Pictures of different sizes cannot be compared place by place, so they count as different in
    // all of this picture's pixels.
    if (Width != Other.Width || Height != Other.Height) return Pixels.size();
    size_t n = 0;
    for (size_t i = 0; i < Pixels.size(); ++i) n += Pixels[i] != Other.Pixels[i];
    return n;
  }
};

// Reads what is on the screen at this place, so a window lying on top would be in the picture. The
// tests that take pictures bring the main window to the front first.
TShot ShootScreen(int Left, int Top, int Width, int Height) {
  TShot shot{Width, Height, std::vector<uint32_t>(size_t(Width) * Height)};
  HDC screen = GetDC(nullptr);
  HDC memory = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, Width, Height);
  HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, Width, Height, screen, Left, Top, SRCCOPY);
  // GetDIBits requires that the bitmap is not selected into a device context, so the old one goes
  // back in before the call.
  SelectObject(memory, old);
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = Width;
  // A negative height asks for the rows from top to bottom, so the first pixel is the upper left
  // one.
  info.bmiHeader.biHeight = -Height;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  GetDIBits(memory, bitmap, 0, UINT(Height), shot.Pixels.data(), &info, DIB_RGB_COLORS);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(nullptr, screen);
  // The top byte of a 32-bit pixel carries no colour and may hold anything. It is cleared so that
  // comparing the pictures compares colours alone.
  for (auto& p : shot.Pixels) p &= 0xFFFFFF;
  return shot;
}

// Paints what waits to be painted (no message loop: the displays' pump may be below).
TShot Shoot(TControl* Control) {
  // A control without a window of its own is drawn by its parent, so the search for the outermost
  // window begins at the parent, or at the control itself when it has a window.
  HWND top = Control->GetParent() ? Control->GetParent()->GetHandle() : nullptr;
  if (auto* win = dynamic_cast<TWinControl*>(Control)) top = win->GetHandle();
  while (GetParent(top)) top = GetParent(top);
  // Nothing is invalidated here, so only areas already waiting are painted. A display that has
  // stopped drawing is pictured as it stands, which the freeze test depends on.
  RedrawWindow(top, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
  const TPoint origin = Control->ClientToScreen(Point(0, 0));
  return ShootScreen(origin.x, origin.y, Control->GetWidth(), Control->GetHeight());
}

TShot ShootWindow(HWND Window) {
  // Unlike Shoot, this invalidates the whole window first, so everything in it is drawn anew
  // before the picture is taken.
  RedrawWindow(Window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
  RECT r;
  // The window's outer rectangle in screen coordinates, so the frame and the title are included.
  GetWindowRect(Window, &r);
  return ShootScreen(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

// Kept as a PNG in the Unix folder SONARWICK_SCREENSHOT_DIR, when it is set, for a look
// by eye.
void Keep(const TShot& Shot, const std::string& Name) {
  const char* dir = std::getenv("SONARWICK_SCREENSHOT_DIR");
  if (!dir) return;
  const std::string unixPpm = std::string(dir) + "/" + Name + ".ppm";
  // Binary PPM is a short text header followed by three bytes per pixel, red first, with no
  // padding at the ends of the rows.
  std::string ppm = "P6\n" + std::to_string(Shot.Width) + " " + std::to_string(Shot.Height) + "\n255\n";
  // A pixel is 0x00RRGGBB, so the shifts by 16, 8 and 0 give red, green and blue in the order the
  // format wants.
  for (uint32_t p : Shot.Pixels) ppm += {char(p >> 16), char(p >> 8), char(p)};
  testsupport::WriteBytes(testsupport::WindowsPathOfUnix(unixPpm), ppm);
  // The intermediate file is deleted only when the conversion worked, so it can still be looked at
  // after a failure.
  testsupport::RunUnix("convert " + unixPpm + " " + std::string(dir) + "/" + Name + ".png && rm -f " + unixPpm);
}

TEST(Routing, FreezeHoldsTheSpectrumWhileTheToneMovesAndRestartLetsItGo) {
  TMainWindows w;
  TFrmMain* m = w.main.get();
  TBoxAnswerer boxes;
  w.Show();
  // Puts the window on top, because the pictures are read from the screen.
  SetWindowPos(m->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  TShot live, frozen, frozenLater, restarted, restartedLater;
  TScript script(
      {After(0,
             [&] {
               Command(m, "Frequ1");
               Click(Named<TControl>(m, "labStart"));
               Click(Named<TControl>(m, "labHalvion"));
               // The freeze label has to be visible before the next step clicks it.
               EXPECT_TRUE(Named<TControl>(m, "labFreeze")->GetVisible());
             }),
       After(1000, [&] { live = Shoot(m->ZelSpectrum1); }),
       After(0,
             [&] {
               Click(Named<TControl>(m, "labFreeze"));
               // The tone changes right after the freeze and once more later. A display that still
               // followed it would differ between the two frozen pictures.
               m->ZelGenerator1->SetFrequency(3000);
             }),
       After(500, [&] { frozen = Shoot(m->ZelSpectrum1); }),
       After(0, [&] { m->ZelGenerator1->SetFrequency(6000); }),
       After(1000, [&] { frozenLater = Shoot(m->ZelSpectrum1); }),
       After(0,
             [&] {
               // The frequency is changed with the restart, so the spectrum has something new to
               // show against the frozen picture.
               Click(Named<TControl>(m, "labRestart"));
               m->ZelGenerator1->SetFrequency(9000);
             }),
       After(1000, [&] { restarted = Shoot(m->ZelSpectrum1); }),
       After(0, [&] { m->ZelGenerator1->SetFrequency(2000); }),
       After(1000, [&] { restartedLater = Shoot(m->ZelSpectrum1); })},
      [&] { StopAll(m); });
  EXPECT_TRUE(script.Run()) << "at step " << script.StepReached();
  // The pictures are empty if the script stopped early, and the next check reads the first pixel.
  ASSERT_GT(live.Width, 0);
  // The pictures show a spectrum at all: the one before the freeze is not one colour.
  EXPECT_NE(std::count(live.Pixels.begin(), live.Pixels.end(), live.Pixels[0]), std::ptrdiff_t(live.Pixels.size()));
  // Exact equality: not a single pixel may change in the frozen spectrum.
  EXPECT_TRUE(frozen == frozenLater) << frozen.Differing(frozenLater) << " pixels changed while frozen";
  // A hundred differing pixels are asked for, so a small change at one spot does not pass as a
  // moving spectrum. The check after this one shows that it keeps moving.
  EXPECT_GT(restarted.Differing(frozenLater), 100u) << "after Restart the spectrum moves again";
  EXPECT_GT(restartedLater.Differing(restarted), 100u);
  Keep(frozenLater, "spectrum-frozen");
  EXPECT_TRUE(boxes.Texts.empty());
}

TEST(Routing, PicturesOfThePlayerAndTheGeneratorAtWork) {
  TPlayer p(44100 * 6);
  TFrmMain* m = p.m;
  // On top, as the pictures are taken from the screen.
  SetWindowPos(m->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  TShot player, generator, scopeA, scopeB;
  p.Run({After(0, [&] { Click(m->btnStart); }),
         After(1500,
               [&] {
                 // Taken while the file still plays; the same step then stops the player and hands
                 // the output to the generator.
                 player = ShootWindow(m->GetHandle());
                 Click(m->btnStop);
                 Command(m, "Frequ1");
                 Click(Named<TControl>(m, "labStart"));
               }),
         After(1500,
               [&] {
                 generator = ShootWindow(m->GetHandle());
                 scopeA = Shoot(m->ZelOscope1);
                 // Changed after the first trace is taken, so the second one shows another tone
                 // with everything else left alone.
                 m->ZelGenerator1->SetFrequency(250);
               }),
         After(1000, [&] { scopeB = Shoot(m->ZelOscope1); })});
  // The oscilloscope draws the tone it is fed: a new frequency, a new trace.
  EXPECT_GT(scopeA.Differing(scopeB), 50u);
  // The pictures themselves are not compared with anything; Keep stores them when a folder is set.
  Keep(player, "player-playing");
  Keep(generator, "generator-oscilloscope");
}

// ---- Live ---------------------------------------------------------------------------

TEST(Routing, SpaceBringsBackTheLiveInputThatPaplayFeeds) {
  TMainWindows w;
  TFrmMain* m = w.main.get();
  TBoxAnswerer boxes;
  w.Show();
  std::unique_ptr<testsupport::UnixCommand> play;
  // Set in the first step. It is 0 until then, which the failure message would show as a tone at 0
  // Hz.
  double binWidth = 0;
  TScript script(
      {After(0,
             [&] {
               Command(m, "Frequ1");
               // Starting and stopping the generator leaves the input linked but closed, the state
               // in which the space key starts it.
               Click(Named<TControl>(m, "labStart"));
               Click(Named<TControl>(m, "labStop"));
               SendMessageA(m->GetHandle(), WM_CHAR, ' ', 1);  // the input is closed: it starts
               EXPECT_TRUE(m->ZelWaveIn1->GetState() & dsStarted);
               EXPECT_EQ(m->ZelConnector1->GetInput(), m->ZelWaveIn1);
               // Read after the generator has stopped, since the generator uses another FFT
               // length.
               binWidth = double(m->ZelSpectrum1->GetSampleRate()) / m->ZelSpectrum1->GetFFTLength();
               play = std::make_unique<testsupport::UnixCommand>(
                   "sox -q -n -r 44100 -c 2 -b 16 -t raw - synth 3 sine 2000 vol 0.5 | "
                   "paplay --raw --rate=44100 --channels=2 --format=s16le");
             }),
       Wait([&] { return std::abs(m->ZelSpectrum1->GetFrameMaximumBin() * binWidth - 2000) <= 2 * binWidth; },
            6000)},
      [&] { StopAll(m); });
  // The message gives the loudest frequency seen last, which tells a silent input from one that
  // hears another tone.
  EXPECT_TRUE(script.Run()) << "the tone never showed: " << m->ZelSpectrum1->GetFrameMaximumBin() * binWidth;
  // Lets the tone play out before the test ends, so that it does not reach another test's
  // recording.
  if (play) play->Wait();
  EXPECT_TRUE(boxes.Texts.empty());
}

}  // namespace
