// The DTMF scan of a ten-minute file against SpanDSP's receiver on the same keys at
// 8000 Hz: once in the chain the main window scans with (wave file -> trigger at its
// stored pace -> peak detector, the decoder on every buffer), once the analysis and the
// decoder alone on the file's buffers. And normalising that file, as the scan's load
// does, against sox.
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/uCon.h"
#include "app/uDtmfDecoder.h"
#include "bench/Bench.h"
#include "classlib/Application.h"
#include "classlib/Component.h"
#include "classlib/SysUtils.h"
#include "classlib/Thread.h"
#include "engine/ZelPeak.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelWave.h"
#include "tests/support/DtmfSignals.h"
#include "tests/support/UnixProcess.h"

#ifndef DTMF_PEER
#define DTMF_PEER ""
#endif

namespace {

using testsupport::WindowsPathOfUnix;

// A paced scan of ten minutes takes two minutes, the other rows seconds: fewer rounds
// than the harness's default.
constexpr int PacedRounds = 2;
constexpr int ScanRounds = 5;
constexpr int ScanSeconds = 600;
// The main window's stored settings for the scan.
constexpr int32_t ScanBufferBytes = 6144;
constexpr int32_t ScanInterval = 5;
constexpr int32_t ScanFFTLength = 16384;

double Seconds() {
  LARGE_INTEGER f, t;
  QueryPerformanceFrequency(&f);
  QueryPerformanceCounter(&t);
  return double(t.QuadPart) / double(f.QuadPart);
}

const std::string Inputs = SONARWICK_BENCH_INPUTS;

// Ten minutes of the sixteen keys, 100 ms each with 100 ms pauses, over and over, at a
// level that leaves room to normalise; made once into the inputs folder, with its
// 8000 Hz mono copy for the peer. The keys sent.
std::string TenMinutesOfKeys(std::string& UnixWave, std::string& UnixRaw) {
  testsupport::TDtmfSpec spec;
  spec.Keys.clear();
  for (int i = 0; i < ScanSeconds * 5; ++i) spec.Keys += "0123456789*#ABCD"[i % 16];
  spec.LevelDb = -12;
  UnixWave = Inputs + "/dtmf600.wav";
  UnixRaw = Inputs + "/dtmf600.raw";
  if (testsupport::RunUnix("mkdir -p " + Inputs) != 0) throw std::runtime_error("no folder for the inputs");
  if (!FileExists(WindowsPathOfUnix(UnixRaw))) {
    testsupport::WriteDtmf(WindowsPathOfUnix(UnixWave), spec);
    if (testsupport::RunUnix("sox '" + UnixWave + "' -t raw -r 8000 -c 1 -b 16 -e signed-integer '" + UnixRaw +
                                 ".part' && mv '" + UnixRaw + ".part' '" + UnixRaw + "'",
                             300000) != 0)
      throw std::runtime_error("sox did not make the peer's input");
  }
  return spec.Keys;
}

// SpanDSP's receiver on the raw copy: the seconds it measured around its own work.
double Peer(const std::string& UnixRaw, const std::string& Keys) {
  if (std::string(DTMF_PEER).empty()) throw std::runtime_error("SpanDSP's receiver was not built");
  const std::string out = testsupport::UnixTempPath("dtmf-bench-peer.txt");
  if (testsupport::RunUnix("'" DTMF_PEER "' -t '" + UnixRaw + "' > '" + out + "'", 120000) != 0)
    throw std::runtime_error("the peer did not run");
  char keys[65536] = {};
  double seconds = -1;
  FILE* f = std::fopen(WindowsPathOfUnix(out).c_str(), "r");
  const bool read = f && std::fscanf(f, "%65535s %lf", keys, &seconds) == 2;
  if (f) std::fclose(f);
  if (!read) throw std::runtime_error("no keys or time from the peer");
  if (keys != Keys) throw std::runtime_error("the peer did not decode the keys sent");
  return seconds;
}

TDtmfDecoder MakeDecoder(TZelPeakDetect* Detector, std::string& Found) {
  TDtmfDecoder decoder([Detector](int32_t Bin) { return Detector->GetPeak(Bin); },
                       [Detector](int32_t Hz) { return Detector->FrequencyToBin(float(Hz)); });
  decoder.OnSymbol = [&Found](int Index) { Found += TDtmfDecoder::StandardSymbols[Index]; };
  return decoder;
}

void SetUpDetector(TZelPeakDetect* Detector) {
  Detector->SetFFTLength(ScanFFTLength);
  Detector->SetWindow(fwWelch);
}

// The scan as the main window runs it, from the start until the trigger's stop has
// reached the main thread; the keys must be those sent.
double ChainScan(const std::string& File, const std::string& Keys) {
  TOwned<TComponent> owner(NewObject<TComponent>(nullptr));
  auto* player = NewObject<TZelWaveFile>(owner.get());
  auto* trigger = NewObject<TZelTrigger>(owner.get());
  auto* detector = NewObject<TZelPeakDetect>(owner.get());
  player->GetWave()->SetTimeFormat(tfMillisecond);
  player->GetWave()->SetFileName(File);
  SetUpDetector(detector);
  trigger->SetInterval(ScanInterval);
  trigger->SetBufferSize(ScanBufferBytes);
  player->SetOutput(trigger);
  trigger->SetOutput(detector);
  std::string found;
  TDtmfDecoder decoder = MakeDecoder(detector, found);
  bool stopped = false;
  trigger->OnBufferFilled = [&](TObject*, PWaveHdr) { decoder.Step(); };
  trigger->OnStop = [&](TObject*) {
    decoder.Finish();
    stopped = true;
  };
  const double start = Seconds();
  trigger->Start();
  while (!stopped) {
    Application->ProcessMessages();
    CheckSynchronize(5);
  }
  const double seconds = Seconds() - start;
  trigger->Close();
  std::fprintf(stderr, "[bench] DTMF scan of %d s in %.1f s (%.1f x real time)\n", ScanSeconds, seconds,
               ScanSeconds / seconds);
  if (found != Keys)
    throw std::runtime_error("the scan decoded " + std::to_string(found.size()) + " keys, not those sent");
  return seconds;
}

// The detector and the decoder on the file's buffers, one after the other, in the
// order the trigger feeds them: the work of a scan without its pace.
double AnalysisOnly(const std::vector<uint8_t>& Data, const WAVEFORMATEX& Format, const std::string& Keys) {
  TOwned<TZelPeakDetect> detector(NewObject<TZelPeakDetect>(nullptr));
  SetUpDetector(detector.get());
  detector->SetWaveFormat(&Format);
  detector->Opened();
  detector->Started();
  std::string found;
  TDtmfDecoder decoder = MakeDecoder(detector.get(), found);
  std::vector<uint8_t> buffer(ScanBufferBytes);
  const double start = Seconds();
  decoder.Step();
  for (size_t at = 0; at < Data.size(); at += ScanBufferBytes) {
    const size_t n = std::min(Data.size() - at, size_t(ScanBufferBytes));
    std::memcpy(buffer.data(), Data.data() + at, n);
    TZelBufferHeader h{};
    h.lpData = reinterpret_cast<LPSTR>(buffer.data());
    h.dwBufferLength = h.dwBytesRecorded = DWORD(n);
    detector->BufferReady(&h);
    if (at + n < Data.size()) decoder.Step();
  }
  decoder.Finish();
  const double seconds = Seconds() - start;
  std::fprintf(stderr, "[bench] DTMF analysis of %d s in %.2f s (%.0f x real time)\n", ScanSeconds, seconds,
               ScanSeconds / seconds);
  detector->Stopped();
  detector->Closed();
  if (found != Keys)
    throw std::runtime_error("the analysis did not decode the keys sent: " + std::to_string(found.size()) + " " +
                             found.substr(0, 40));
  return seconds;
}

std::vector<uint8_t> WaveData(const std::string& File, WAVEFORMATEX& Format) {
  TZelWave wave;
  wave.SetTimeFormat(tfByte);
  wave.SetFileName(File);
  wave.OpenFile();
  Format = *wave.GetWaveFormat();
  std::vector<uint8_t> data(size_t(wave.GetDataSize()));
  wave.SetPosition(0);
  const int32_t got = wave.ReadDataBytes(data.data(), int32_t(data.size()));
  wave.CloseFile();
  if (got != int32_t(data.size())) throw std::runtime_error("the wave's data was not read");
  return data;
}

// Seconds that the shell command takes, measured in the shell around it.
double ShellSeconds(const std::string& Command) {
  const std::string out = testsupport::UnixTempPath("dtmf-bench-ns");
  if (testsupport::RunUnix("s=$(date +%s%N); " + Command + "; e=$(date +%s%N); echo $((e - s)) > " + out, 300000) != 0)
    throw std::runtime_error("the peer did not run");
  long long ns = 0;
  FILE* f = std::fopen(WindowsPathOfUnix(out).c_str(), "r");
  const bool read = f && std::fscanf(f, "%lld", &ns) == 1;
  if (f) std::fclose(f);
  if (!read) throw std::runtime_error("no time from the peer");
  return double(ns) / 1e9;
}

}  // namespace

BENCHMARK(DtmfScan) {
  InitApplication();
  std::string unixWave, unixRaw;
  const std::string keys = TenMinutesOfKeys(unixWave, unixRaw);
  const std::string wave = WindowsPathOfUnix(unixWave);
  // Every call checks its keys; the paced scan is too long to spend one on warming.
  bench.CompareMeasured(
      "600 s, 3000 keys, paced 5 ms : SpanDSP", [&] { return ChainScan(wave, keys); },
      [&] { return Peer(unixRaw, keys); }, PacedRounds, false);
  WAVEFORMATEX format{};
  const std::vector<uint8_t> data = WaveData(wave, format);
  bench.CompareMeasured(
      "600 s, analysis alone : SpanDSP", [&] { return AnalysisOnly(data, format, keys); },
      [&] { return Peer(unixRaw, keys); }, ScanRounds);
}

// The scan's load normalises the file it scans: the peak pass and the scaled copy, in
// the shown window with its gauge, against sox normalising (its own peak pass) into a
// new file.
BENCHMARK(DtmfNormalize) {
  InitApplication();
  InitApp();
  std::string unixWave, unixRaw;
  TenMinutesOfKeys(unixWave, unixRaw);
  const std::string wave = WindowsPathOfUnix(unixWave);
  const std::string unixSox = testsupport::UnixTempPath("dtmf-bench-sox.wav");
  TOwned<TfCon> con(NewObject<TfCon>(nullptr));
  con->Show();
  std::string ours;
  auto normalise = [&] {
    const double start = Seconds();
    ours = con->NormalizeFile(wave);
    const double seconds = Seconds() - start;
    Application->ProcessMessages();
    return seconds;
  };
  normalise();
  if (ours == wave || ours.empty()) throw std::runtime_error("the input left nothing to normalise");
  // sox scales to its own full scale, a part in 32768 above ours: the data may differ
  // by one step, and not more. Checked once.
  const std::string unixSoxRaw = unixSox + ".raw";
  const std::string soxNorm = "sox -D --norm '" + unixWave + "' '" + unixSox + "'";
  if (testsupport::RunUnix(soxNorm + " && sox '" + unixSox + "' -t raw '" + unixSoxRaw + "'", 300000) != 0)
    throw std::runtime_error("sox did not normalise");
  WAVEFORMATEX format{};
  const std::vector<uint8_t> mine = WaveData(ours, format);
  std::vector<uint8_t> theirs(mine.size() + 1);
  FILE* raw = std::fopen(WindowsPathOfUnix(unixSoxRaw).c_str(), "rb");
  const size_t got = raw ? std::fread(theirs.data(), 1, theirs.size(), raw) : 0;
  if (raw) std::fclose(raw);
  if (got != mine.size())
    throw std::runtime_error("sox wrote " + std::to_string(got) + " bytes, the normalisation " +
                             std::to_string(mine.size()));
  for (size_t i = 0; i + 1 < mine.size(); i += 2) {
    int16_t a, b;
    std::memcpy(&a, &mine[i], 2);
    std::memcpy(&b, &theirs[i], 2);
    if (std::abs(int32_t(a) - int32_t(b)) > 1) throw std::runtime_error("sox and the normalisation differ");
  }
  testsupport::RunUnix("rm -f '" + unixSoxRaw + "'");
  bench.CompareMeasured("600 s stereo, as the load does : sox --norm", normalise,
                        [&] { return ShellSeconds(soxNorm); }, ScanRounds);
  DeleteFileA(ours.c_str());
  testsupport::RunUnix("rm -f '" + unixSox + "'");
}
