// The DTMF scan through the real main window: the demonstrations from the menu, loading
// through the open dialog, the results window, the text file and the clipboard, scans
// asked for at the wrong moments, closing during a scan, and the keys decoded from
// synthetic files of many kinds through conversion, normalisation and the scan chain.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/uBins.h"
#include "app/uCon.h"
#include "app/uDtmf.h"
#include "app/uMain.h"
#include "app/uNormalize.h"
#include "app/uSpecOutfit.h"
#include "app/u_results.h"
#include "classlib/Application.h"
#include "classlib/Bitmap.h"
#include "classlib/Clipboard.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Lists.h"
#include "classlib/Menus.h"
#include "classlib/Registry.h"
#include "classlib/StdCtrls.h"
#include "classlib/SysUtils.h"
#include "controls/ZelCstDlg.h"
#include "controls/ZelGauge.h"
#include "controls/ZelEdit.h"
#include "controls/ZelLEDLbl.h"
#include "controls/ZelLEDS.h"
#include "controls/ZelSlider.h"
#include "displays/ZelConect.h"
#include "engine/ZelPeak.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelWavIn.h"
#include "engine/ZelWavOut.h"
#include "engine/ZelWave.h"
#include "tests/support/DialogScript.h"
#include "tests/support/DtmfSignals.h"
#include "tests/support/Pump.h"
#include "tests/support/UnixProcess.h"
#include "tests/support/WaveFiles.h"

namespace {

using namespace testsupport;

const char* const AllKeys = "0123456789*#ABCD";

// The main window with the windows the scan works with, made as the program makes them.
struct TScanWindows {
  TScanWindows() {
    InitApplication();
    InitApp();
    TRegistry reg;
    reg.DeleteKey(std::string("\\") + FrequencyRegistryKey);
    main.reset(NewObject<TFrmMain>(nullptr));
    bins.reset(NewObject<TFrmSavBin>(nullptr));
    outfit.reset(NewObject<TfOutfitSpec>(nullptr));
    con.reset(NewObject<TfCon>(nullptr));
    results.reset(NewObject<Tf_result>(nullptr));
    dtmf.reset(NewObject<TfDtmf>(nullptr));
    FrmSavBin = bins.get();
    fOutfitSpec = outfit.get();
    fCon = con.get();
    f_result = results.get();
    fDtmf = dtmf.get();
    previousBox = SetMessageBoxHandler([this](const std::string& Text, const std::string&, UINT) {
      boxes.push_back(Text);
      return IDOK;
    });
  }
  ~TScanWindows() {
    SetMessageBoxHandler(previousBox);
    if (main) main->StopScan();
    main.reset();
    FrmSavBin = nullptr;
    fOutfitSpec = nullptr;
    fCon = nullptr;
    f_result = nullptr;
    fDtmf = nullptr;
  }
  // Shown as at the program's start, without the live input's stream of frames.
  void Show() {
    main->Show();
    PumpUntil([&] { return IsWindowVisible(main->GetHandle()) != 0; });
    main->ZelWaveIn1->Close();
  }
  std::string Label() const { return main->labDTMF->GetCaption(); }
  bool ScanEnded() const { return !main->ScanRunning; }
  // Converts, normalises and scans the file as a load does, up to the scan's end.
  std::string Scan(const std::string& File) {
    main->StopScan();
    main->WavePlayer->GetWave()->Clear();
    const std::string norm = fCon->NormalizeFile(fCon->ConvertFile(File));
    main->WavePlayer->GetWave()->SetFileName(norm);
    main->labTriggerStartClick(nullptr);
    EXPECT_TRUE(PumpUntil([&] { return ScanEnded(); }, 120000)) << File;
    return Label();
  }
  // Lets go of the scanned copy, so that its folder can go.
  void Release() {
    main->StopScan();
    main->WavePlayer->GetWave()->Clear();
  }
  // Released, and the copies of Source gone.
  void Forget(const std::string& Source) {
    Release();
    DeleteFileA(DerivedFileName(Source, "_acm").c_str());
    DeleteFileA(DerivedFileName(DerivedFileName(Source, "_acm"), "_norm").c_str());
  }
  std::vector<std::string> MemoLines() const {
    std::vector<std::string> lines;
    TStrings* l = results->mem_result->GetLines();
    for (int i = 0; i < l->GetCount(); ++i) lines.push_back(l->GetStrings(i));
    return lines;
  }
  TOwned<TFrmMain> main;
  TOwned<TFrmSavBin> bins;
  TOwned<TfOutfitSpec> outfit;
  TOwned<TfCon> con;
  TOwned<Tf_result> results;
  TOwned<TfDtmf> dtmf;
  std::vector<std::string> boxes;
  TMessageBoxHandler previousBox;
};

// The name field of the explorer dialog, and a step that chooses a name in it.
HWND NameField(HWND Frame) {
  HWND f = FindDialogItem(Frame, 1148);
  return f ? f : FindDialogItem(Frame, 1152);
}
TDialogScript::TStep Choose(TZelCustomOpenDialog* Dialog, std::string Name) {
  return [Dialog, Name] {
    HWND frame = Dialog->GetHandle();
    HWND edit = frame ? NameField(frame) : nullptr;
    if (!edit || !IsWindowVisible(frame)) return false;
    SetWindowTextA(edit, Name.c_str());
    return PressButton(frame, IDOK);
  };
}
// A picture of a window as the screen shows it, for a look by eye, when DTMF_SHOTS
// names a Unix folder.
void Shot(TForm* Form, const std::string& Name) {
  const char* folder = std::getenv("DTMF_SHOTS");
  if (!folder) return;
  SetWindowPos(Form->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  PumpFor(300);
  RECT r;
  GetWindowRect(Form->GetHandle(), &r);
  TOwned<TBitmap> image(NewObject<TBitmap>());
  image->SetPixelFormat(pf24bit);
  image->SetSize(r.right - r.left, r.bottom - r.top);
  HDC screen = GetDC(nullptr);
  BitBlt(image->GetCanvas()->GetHandle(), 0, 0, r.right - r.left, r.bottom - r.top, screen, r.left, r.top, SRCCOPY);
  ReleaseDC(nullptr, screen);
  image->SaveToFile(WindowsPathOfUnix(std::string(folder) + "/" + Name));
}

// Lit LEDs (the label's lime) in the label's part of the window's picture.
int LitPixels(TFrmMain* Main) {
  TOwned<TBitmap> image(Main->GetFormImage());
  TControl* l = Main->labDTMF;
  int lit = 0;
  for (int y = l->GetTop(); y < l->GetTop() + l->GetHeight(); y += 1)
    for (int x = l->GetLeft(); x < l->GetLeft() + l->GetWidth(); x += 1)
      if (image->GetCanvas()->GetPixels(x, y) == clLime) ++lit;
  return lit;
}

TEST(DtmfScan, FastDemoFromTheMenuReportsEveryKey) {
  TScanWindows w;
  w.Show();
  Clipboard()->SetAsText("before");
  const int litBefore = LitPixels(w.main.get());
  auto* item = dynamic_cast<TMenuItem*>(w.main->FindComponent("Fastfile50ms1"));
  ASSERT_TRUE(item && item->GetEnabled());
  PostMessageA(w.main->GetHandle(), WM_COMMAND, item->GetCommand(), 0);
  // The entry's closing empty line is the memo's final break, which the next entry's
  // first line takes.
  ASSERT_TRUE(PumpUntil([&] { return w.MemoLines().size() == 3; }, 60000));
  EXPECT_EQ(w.Label(), AllKeys);
  EXPECT_EQ(w.main->ed_result->GetText(), AllKeys);
  const std::vector<std::string> lines = w.MemoLines();
  EXPECT_FALSE(lines[0].empty()) << "the date and time";
  EXPECT_EQ(lines[1], "Filename : " + TFrmMain::ProgramFolder() + "Decode Demos\\dtmffast50ms_acm_norm.wav");
  EXPECT_EQ(lines[2], std::string("Result : ") + AllKeys);
  EXPECT_EQ(w.results->mem_result->GetText().substr(w.results->mem_result->GetText().size() - 2), "\r\n");
  EXPECT_EQ(Clipboard()->GetAsText(), AllKeys);
  EXPECT_TRUE(w.results->GetVisible()) << "results are shown";
  EXPECT_EQ(w.main->Gauge->GetProgress(), 0);
  PumpFor(300);
  EXPECT_GT(LitPixels(w.main.get()), litBefore) << "the keys light the label";
  // The player panel names the demo, and the decoded copy plays through the displays.
  EXPECT_EQ(w.main->LabFile->GetCaption(), "dtmffast50ms.wav");
  EXPECT_EQ(w.main->ZelWaveOut1->GetInput(), w.main->WavePlayer);
  // The playback has run its course by now (waits return once nothing pumps); the scan
  // had closed the output, so an open output is the playback's.
  EXPECT_EQ(w.main->ZelConnector1->GetInput(), w.main->ZelPeakDetect1);
  EXPECT_TRUE(w.main->ZelWaveOut1->GetState() & dsOpened);
  Shot(w.main.get(), "main-after-fast-demo.bmp");
  Shot(w.results.get(), "results-window.bmp");
  EXPECT_TRUE(w.boxes.empty()) << w.boxes.front();
}

TEST(DtmfScan, EveryDemoDecodesItsKeys) {
  TScanWindows w;
  const char* items[] = {"Verygoodfile1", "Badfile1", "Verybadfile1"};
  for (const char* name : items) {
    SCOPED_TRACE(name);
    dynamic_cast<TMenuItem*>(w.main->FindComponent(name))->Click();
    EXPECT_TRUE(w.ScanEnded()) << "the demo waits for the scan's end";
    EXPECT_EQ(w.Label(), AllKeys);
  }
  EXPECT_TRUE(w.boxes.empty());
}

TEST(DtmfScan, LoadingThroughTheDialogScansAndTheSameFileAgainAlsoDuringItsScan) {
  TScanWindows w;
  w.Show();
  TFolder folder;
  const std::string file = folder / "keys.wav";
  TDtmfSpec spec;
  spec.Keys.clear();
  for (int i = 0; i < 200; ++i) spec.Keys += AllKeys[(i * 7) % 16];
  spec.ToneMs = spec.PauseMs = 50;
  spec.LeadFrames = 1234;
  spec.LevelDb = -12;
  WriteDtmf(file, spec);
  {
    TDialogScript script({Choose(w.main->OpenMp3, file)});
    w.main->btnLoadClick(nullptr);
  }
  EXPECT_FALSE(w.ScanEnded()) << "the load starts the scan";
  EXPECT_EQ(w.main->GetCaption(), "Quenby  - keys_acm_norm.wav");
  EXPECT_EQ(w.main->LabFile->GetCaption(), "keys_acm_norm.wav");
  EXPECT_TRUE(w.main->TrackBar->GetEnabled());
  EXPECT_EQ(w.main->TrackBar->GetPosition(), 0);
  // Loading the same file while its scan runs: the scan ends, the copies are written
  // anew and scanned.
  ASSERT_TRUE(PumpUntil([&] { return w.Label().size() >= 3; }, 60000));
  {
    TDialogScript script({Choose(w.main->OpenMp3, file)});
    w.main->btnLoadClick(nullptr);
  }
  ASSERT_TRUE(PumpUntil([&] { return w.ScanEnded(); }, 120000));
  EXPECT_EQ(w.Label(), spec.Keys) << "200 keys in order";
  const std::vector<std::string> lines = w.MemoLines();
  std::string all;
  for (const std::string& l : lines) all += l + "|";
  ASSERT_EQ(lines.size(), 6u) << "the stopped scan's partial entry, then the whole one: " << all;
  EXPECT_EQ(lines[5], "Result : " + spec.Keys);
  EXPECT_EQ(lines[4], "Filename : " + folder / "keys_acm_norm.wav");
  EXPECT_EQ(spec.Keys.rfind(lines[2].substr(9), 0), 0u) << "the partial result is the keys' start";
  // And once more after the end: the player held the copy open.
  {
    TDialogScript script({Choose(w.main->OpenMp3, file)});
    w.main->btnLoadClick(nullptr);
  }
  ASSERT_TRUE(PumpUntil([&] { return w.ScanEnded(); }, 120000));
  EXPECT_EQ(w.Label(), spec.Keys);
  EXPECT_TRUE(w.boxes.empty()) << w.boxes.front();
  TRegistry reg;
  ASSERT_TRUE(reg.OpenKeyReadOnly(std::string("\\") + MainRegistryKey));
  EXPECT_EQ(reg.ReadString("InitDir"), folder.Path());
  // The text file: the memo's lines with CR LF.
  const std::string text = folder / "results.txt";
  w.results->mem_result->GetLines()->SaveToFile(text);
  std::string expected;
  for (const std::string& l : w.MemoLines()) expected += l + "\r\n";
  EXPECT_EQ(ReadBytes(text), expected);
  w.Release();
}

TEST(DtmfScan, AScanWithoutAFileAsksForOneOnce) {
  TScanWindows w;
  w.Show();
  int dialogs = 0;
  {
    TDialogScript script({[&] {
                            HWND frame = w.main->OpenMp3->GetHandle();
                            if (!frame || !IsWindowVisible(frame)) return false;
                            ++dialogs;
                            return PressButton(frame, IDCANCEL);
                          },
                          [&] {
                            // A second dialog would be a second scan.
                            HWND frame = w.main->OpenMp3->GetHandle();
                            if (frame && IsWindowVisible(frame)) {
                              ++dialogs;
                              PressButton(frame, IDCANCEL);
                            }
                            return true;
                          }});
    w.main->labTriggerStartClick(nullptr);
    PumpFor(300);
  }
  EXPECT_EQ(dialogs, 1);
  EXPECT_EQ(w.boxes, std::vector<std::string>{"Please select a Wave File !"});
  EXPECT_TRUE(w.MemoLines().empty()) << "no scan ran";
  EXPECT_TRUE(w.main->Trigger->GetState() & tsClosed);
}

TEST(DtmfScan, NormalizeWindowChoosesThroughTheMainWindowsWaveDialogs) {
  TScanWindows w;
  w.Show();
  TFolder folder;
  TDtmfSpec spec;
  spec.Keys = "1";
  spec.LevelDb = -12;
  WriteDtmf(folder / "quiet.wav", spec);
  TOwned<TfNormalize> normalize(NewObject<TfNormalize>(nullptr));
  const std::string recordingTitle = w.main->recWavDlg->GetTitle();
  std::string titleShown;
  {
    TDialogScript script({Choose(w.main->OpenMp3, folder / "quiet.wav"), [&] {
                            HWND frame = w.main->recWavDlg->GetHandle();
                            if (!frame || !IsWindowVisible(frame)) return false;
                            titleShown = w.main->recWavDlg->GetTitle();
                            return Choose(w.main->recWavDlg, folder / "loud.wav")();
                          }});
    normalize->btnFileClick(nullptr);
  }
  EXPECT_EQ(titleShown, "Save Normalized File as");
  EXPECT_EQ(w.main->recWavDlg->GetTitle(), recordingTitle) << "the recording's dialog keeps its title";
  EXPECT_EQ(normalize->labSource->GetCaption(), "quiet.wav");
  EXPECT_EQ(normalize->labdest->GetCaption(), "loud.wav");
  EXPECT_NE(GetFileAttributesA((folder / "loud.wav").c_str()), INVALID_FILE_ATTRIBUTES);
}

TEST(DtmfScan, ClosingTheWindowDuringAScanEndsCleanly) {
  TScanWindows w;
  w.Show();
  TFolder folder;
  TDtmfSpec spec;
  spec.Keys = std::string(40, '5');
  WriteDtmf(folder / "long.wav", spec);
  w.main->WavePlayer->GetWave()->SetFileName(w.con->NormalizeFile(w.con->ConvertFile(folder / "long.wav")));
  w.main->labTriggerStartClick(nullptr);
  ASSERT_TRUE(PumpUntil([&] { return !w.Label().empty(); }, 60000));
  w.main->Close();
  PumpFor(200);
  EXPECT_TRUE(w.main->Trigger->GetState() & tsClosed);
  w.main.reset();
  PumpFor(300);  // hand-overs queued by the last steps find no window
  SUCCEED();
}

TEST(DtmfScan, StoredCustomFrequenciesApplyFromTheFirstShow) {
  TScanWindows w;
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKey(std::string("\\") + FrequencyRegistryKey, true));
    reg.WriteInteger("Custom", 1);
    reg.WriteInteger("Factor", 0);
    for (int i = 0; i < 8; ++i) reg.WriteInteger("N" + std::to_string(i + 1), 1000 + i);
  }
  w.Show();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w.main->DtmfFrequencies[i], 1000 + i) << i;
  TRegistry reg;
  reg.DeleteKey(std::string("\\") + FrequencyRegistryKey);
}

// Keys decoded from synthetic files through conversion, normalisation and the scan.
TEST(DtmfScan, DecodesKeysOfManyKindsOfFile) {
  TScanWindows w;
  TFolder folder;
  struct TCase {
    const char* what;
    TDtmfSpec spec;
    const char* expected;
  };
  auto spec = [](auto Change) {
    TDtmfSpec s;
    Change(s);
    return s;
  };
  const std::vector<TCase> cases = {
      {"clean 100/100", spec([](TDtmfSpec&) {}), AllKeys},
      {"clean, tones on buffer bounds", spec([](TDtmfSpec& s) { s.LeadFrames = 1536 * 3; }), AllKeys},
      {"clean, odd offset", spec([](TDtmfSpec& s) { s.LeadFrames = 777; }), AllKeys},
      {"fast 50/50", spec([](TDtmfSpec& s) { s.ToneMs = s.PauseMs = 50; s.LeadFrames = 1000; }), AllKeys},
      {"300/50", spec([](TDtmfSpec& s) { s.ToneMs = 300; s.PauseMs = 50; }), AllKeys},
      {"high group +4 dB", spec([](TDtmfSpec& s) { s.TwistDb = 4; }), AllKeys},
      {"low group +8 dB", spec([](TDtmfSpec& s) { s.TwistDb = -8; }), AllKeys},
      {"1.5 % high", spec([](TDtmfSpec& s) { s.Detune = 0.015; }), AllKeys},
      {"1.5 % low", spec([](TDtmfSpec& s) { s.Detune = -0.015; }), AllKeys},
      {"noise 10 dB", spec([](TDtmfSpec& s) { s.SnrDb = 10; }), AllKeys},
      {"noise 3 dB", spec([](TDtmfSpec& s) { s.SnrDb = 3; s.Seed = 5; }), AllKeys},
      {"one channel", spec([](TDtmfSpec& s) { s.LeftOnly = true; }), AllKeys},
      {"8 kHz mono 8-bit", spec([](TDtmfSpec& s) { s.Rate = 8000; s.Channels = 1; s.Bits = 8; }), AllKeys},
      {"22050 Hz stereo", spec([](TDtmfSpec& s) { s.Rate = 22050; }), AllKeys},
      {"48 kHz", spec([](TDtmfSpec& s) { s.Rate = 48000; }), AllKeys},
      {"full scale", spec([](TDtmfSpec& s) { s.LevelDb = -6.0206; }), AllKeys},
      {"5 twice with a pause", spec([](TDtmfSpec& s) { s.Keys = "55"; }), "55"},
      {"5 held through", spec([](TDtmfSpec& s) { s.Keys = "5"; s.ToneMs = 400; }), "5"},
      {"a key in the last buffer", spec([](TDtmfSpec& s) { s.Keys = "7"; s.ToneMs = 25; s.PauseMs = 0;
                                                           s.TailFrames = 0; s.LeadFrames = 1536 * 20 + 200; }), "7"},
  };
  int n = 0;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string file = folder / ("k" + std::to_string(n++) + ".wav");
    WriteDtmf(file, c.spec);
    EXPECT_EQ(w.Scan(file), c.expected);
  }
  // Single tones and silence give nothing.
  static const double singles[] = {697, 770, 852, 941, 1209, 1336, 1477, 1633};
  for (double hz : singles) {
    std::vector<double> s(44100 / 2, 0.0);
    for (size_t i = 4410; i < s.size() - 4410; ++i) s[i] = 0.5 * std::sin(2 * DtmfPi * hz * double(i) / 44100);
    const std::string file = folder / ("single" + std::to_string(int(hz)) + ".wav");
    WriteWave(file, s, 44100, 2, 16);
    EXPECT_EQ(w.Scan(file), "") << hz << " Hz alone";
  }
  const std::string silent = folder / "silent.wav";
  WriteWave(silent, std::vector<double>(44100, 0.0), 44100, 2, 16);
  EXPECT_EQ(w.Scan(silent), "");
  EXPECT_EQ(w.main->WavePlayer->GetWave()->GetFileName(), folder / "silent_acm.wav") << "silence is scanned as it is";
  EXPECT_TRUE(w.boxes.empty()) << w.boxes.front();
  w.Release();
}

}  // namespace


#ifdef DTMF_PEER
namespace {

// A in B, in order (not necessarily together).
bool InOrderWithin(const std::string& A, const std::string& B) {
  size_t at = 0;
  for (char c : A) {
    at = B.find(c, at);
    if (at == std::string::npos) return false;
    ++at;
  }
  return true;
}

// The longest run of Found's keys, in order, that are Sent's keys in order.
std::string SentOf(const std::string& Found, const std::string& Sent) {
  std::vector<std::vector<std::string>> best(Found.size() + 1, std::vector<std::string>(Sent.size() + 1));
  for (size_t i = 1; i <= Found.size(); ++i)
    for (size_t j = 1; j <= Sent.size(); ++j)
      best[i][j] = Found[i - 1] == Sent[j - 1]                  ? best[i - 1][j - 1] + Found[i - 1]
                   : best[i - 1][j].size() >= best[i][j - 1].size() ? best[i - 1][j]
                                                                    : best[i][j - 1];
  return best[Found.size()][Sent.size()];
}

// The keys SpanDSP finds in the file, given to it as 8000 Hz mono.
std::string PeerKeys(const TUnixFile& File) {
  TUnixFile raw("peer.raw", "dtmf-"), out("peer.txt", "dtmf-");
  const int rc = RunUnix("sox '" + File.Unix + "' -t raw -r 8000 -c 1 -b 16 -e signed-integer '" + raw.Unix +
                         "' && '" DTMF_PEER "' '" + raw.Unix + "' > '" + out.Unix + "'");
  EXPECT_EQ(rc, 0);
  std::string keys = ReadBytes(out.Windows);
  while (!keys.empty() && (keys.back() == '\n' || keys.back() == '\r')) keys.pop_back();
  return keys;
}

// On the sets a decoder must get right we find every key SpanDSP finds, in order, and
// nothing but the keys sent; on tracks without keys we find no more than it does.
TEST(DtmfScan, DecodesWhatSpanDspDecodesAndTalksOffNoMore) {
  TScanWindows w;
  auto spec = [](auto Change) {
    TDtmfSpec s;
    s.LeadFrames = 3001;
    Change(s);
    return s;
  };
  const struct {
    const char* what;
    TDtmfSpec spec;
  } keyed[] = {
      {"clean 100/100", spec([](TDtmfSpec&) {})},
      {"clean 100/100 again", spec([](TDtmfSpec& s) { s.LeadFrames = 12345; s.Keys = "D#C*B0A987654321"; })},
      {"fast 50/50", spec([](TDtmfSpec& s) { s.ToneMs = s.PauseMs = 50; })},
      {"fast 50/50 again", spec([](TDtmfSpec& s) { s.ToneMs = s.PauseMs = 50; s.LeadFrames = 700; })},
      {"high group +4 dB", spec([](TDtmfSpec& s) { s.TwistDb = 4; })},
      {"low group +8 dB", spec([](TDtmfSpec& s) { s.TwistDb = -8; })},
      {"+1.5 %", spec([](TDtmfSpec& s) { s.Detune = 0.015; })},
      {"-1.5 %", spec([](TDtmfSpec& s) { s.Detune = -0.015; })},
      {"noise 10 dB", spec([](TDtmfSpec& s) { s.SnrDb = 10; s.Seed = 11; })},
      {"noise 3 dB", spec([](TDtmfSpec& s) { s.SnrDb = 3; s.Seed = 12; })},
      {"noise 0 dB", spec([](TDtmfSpec& s) { s.SnrDb = 0; s.Seed = 13; })},
  };
  for (const auto& c : keyed) {
    SCOPED_TRACE(c.what);
    TUnixFile file("keys.wav", "dtmf-");
    WriteDtmf(file.Windows, c.spec);
    const std::string ours = w.Scan(file.Windows), peer = PeerKeys(file);
    w.Forget(file.Windows);
    std::printf("%-22s sent %-16s ours %-16s SpanDSP %s\n", c.what, c.spec.Keys.c_str(), ours.c_str(), peer.c_str());
    // SpanDSP's keys that were sent (it may read a key that was not) are ours too.
    EXPECT_TRUE(InOrderWithin(SentOf(peer, c.spec.Keys), ours)) << "ours " << ours << ", SpanDSP " << peer;
    EXPECT_TRUE(InOrderWithin(ours, c.spec.Keys)) << "ours " << ours << " has keys not sent";
  }
  const struct {
    const char* what;
    std::vector<double> samples;
  } talk[] = {{"speech-like 30 s", SpeechLike(30, 44100, 21)}, {"music-like 30 s", MusicLike(30, 44100, 22)},
              {"speech-like, another", SpeechLike(30, 44100, 23)}, {"music-like, another", MusicLike(30, 44100, 24)}};
  for (const auto& c : talk) {
    SCOPED_TRACE(c.what);
    TUnixFile file("talk.wav", "dtmf-");
    WriteWave(file.Windows, c.samples, 44100, 2, 16);
    const std::string ours = w.Scan(file.Windows), peer = PeerKeys(file);
    w.Forget(file.Windows);
    std::printf("%-22s ours %zu false (%s), SpanDSP %zu (%s)\n", c.what, ours.size(), ours.c_str(), peer.size(),
                peer.c_str());
    EXPECT_LE(ours.size(), peer.size()) << "ours " << ours << ", SpanDSP " << peer;
  }
  w.Release();
}

}  // namespace
#endif

namespace {

// The factor moves the standard frequencies and selects "Custom"; closing stores the
// choice, and the main window takes the window's values.
TEST(DtmfScan, FrequenciesWindowFactorAndStoredValues) {
  TScanWindows w;
  w.Show();
  w.dtmf->Show();
  EXPECT_EQ(w.dtmf->rgCustom->GetItemIndex(), 0);
  for (int i = 0; i < 8; ++i) EXPECT_FALSE(w.dtmf->N[i]->GetEnabled()) << i;
  w.dtmf->spFact->SetValue(10);
  EXPECT_EQ(w.dtmf->rgCustom->GetItemIndex(), 1);
  const int32_t standard[8] = {1209, 1336, 1477, 1633, 697, 770, 852, 941};
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(w.dtmf->Frequency(i), standard[i] + 10) << i;
    EXPECT_TRUE(w.dtmf->N[i]->GetEnabled()) << i;
  }
  w.dtmf->Close();
  w.main->ApplyDtmfFrequencies();
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w.main->DtmfFrequencies[i], standard[i] + 10) << i;
  {
    TRegistry reg;
    ASSERT_TRUE(reg.OpenKeyReadOnly(std::string("\\") + FrequencyRegistryKey));
    EXPECT_EQ(reg.ReadInteger("Custom"), 1);
    EXPECT_EQ(reg.ReadInteger("Factor"), 10);
    EXPECT_EQ(reg.ReadInteger("N1"), 1219);
    EXPECT_EQ(reg.ReadInteger("N8"), 951);
  }
  // Keys 10 Hz high decode with the moved frequencies.
  TFolder folder;
  TDtmfSpec spec;
  spec.Detune = 0;
  WriteDtmf(folder / "plain.wav", spec);
  EXPECT_EQ(w.Scan(folder / "plain.wav"), AllKeys) << "10 Hz off is within the tones' lobes";
  // Back to the standard signals: the edits are disabled and standard again.
  w.dtmf->rgCustom->SetItemIndex(0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(w.dtmf->Frequency(i), standard[i]) << i;
  w.Release();
  TRegistry reg;
  reg.DeleteKey(std::string("\\") + FrequencyRegistryKey);
}

}  // namespace
