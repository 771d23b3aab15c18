// Converting and normalising: the scaling table, rounding and clamping, derived names,
// sources that are not PCM or are silent, a target naming its source, a failed write,
// and the data against sox's "vol" on the same file.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/uCon.h"
#include "app/uNormalize.h"
#include "classlib/Application.h"
#include "classlib/Screen.h"
#include "classlib/StdCtrls.h"
#include "controls/ZelCstDlg.h"
#include "controls/ZelGauge.h"
#include "engine/ZelWave.h"
#include "tests/support/DialogScript.h"
#include "tests/support/Pump.h"
#include "tests/support/UnixProcess.h"
#include "tests/support/WaveFiles.h"

namespace {

using namespace testsupport;

// Values are narrowed to 16 bits before they are written, so -3 is stored as 0xFFFD, and a number
// outside -32768..32767 would wrap instead of failing.
std::string Samples16(const std::vector<int>& V) {
  std::string d;
  for (int v : V) d += Le16(uint16_t(int16_t(v)));
  return d;
}
// The numbers are the stored unsigned bytes, not signed levels: silence is 128, and the tables
// below count 8-bit amplitudes from there.
std::string Samples8(const std::vector<int>& V) {
  std::string d;
  for (int v : V) d += char(uint8_t(v));
  return d;
}
std::string PcmFile(int Bits, int Channels, const std::string& Data) {
  return Riff(PcmFmt(uint16_t(Bits), uint16_t(Channels), 44100) + Chunk("data", Data));
}
// The data chunk's bytes of a wave file.
std::string DataOf(const std::string& File) {
  const std::string bytes = ReadBytes(File);
  // The walk starts behind the 12-byte RIFF header, and each turn needs room for a whole 8-byte
  // chunk header.
  for (size_t pos = 12; pos + 8 <= bytes.size();) {
    uint32_t size;
    std::memcpy(&size, &bytes[pos + 4], 4);
    if (bytes.compare(pos, 4, "data") == 0) return bytes.substr(pos + 8, size);
    // Chunks are padded to an even length, and the pad byte is not in the size: a 5-byte body
    // moves the position by 8 + 5 + 1 = 14.
    pos += 8 + size + (size & 1);
  }
  return "";
}
bool Exists(const std::string& Name) { return GetFileAttributesA(Name.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Holds both windows and stands in for the message box: the handler notes the text and answers OK
// at once, so a box cannot stop a test and its wording can be checked.
struct TTools {
  TTools() {
    InitApplication();
    InitApp();
    con.reset(NewObject<TfCon>(nullptr));
    norm.reset(NewObject<TfNormalize>(nullptr));
    previousBox = SetMessageBoxHandler([this](const std::string& Text, const std::string&, UINT) {
      boxes.push_back(Text);
      return IDOK;
    });
  }
  // The handler holds a pointer to this object, so the previous one must be back before the
  // members are destroyed.
  ~TTools() { SetMessageBoxHandler(previousBox); }
  TOwned<TfCon> con;
  TOwned<TfNormalize> norm;
  std::vector<std::string> boxes;
  TMessageBoxHandler previousBox;
};

TEST(Normalize, ScalesToFullScale) {
  TTools t;
  TFolder folder;
  const struct {
    const char* what;
    int bits, channels;
    std::vector<int> in, out;  // out empty: not scaled
    // The gain is 32767 / |peak| for 16 bits and 127 / |peak - 128| for 8 bits. Peak 192 gives 127
    // / 64 = 1.9844, which takes 100 to 128 - 28 * 1.9844 = 72.4, stored as 72. In the last case
    // both channels reach 100 and the first one's -100 is reported; 50 * 327.67 = 16383.5 goes to
    // the even 16384.
    const char *peak, *gain;
  } cases[] = {
      {"16-bit, peak 16384", 16, 1, {16384, -16384, 100, -3, 0}, {32767, -32767, 200, -6, 0}, "16384", " 1.9999 db"},
      {"16-bit, peak -32768", 16, 2, {-32768, 5, 7, 9}, {}, "-32768", ""},
      {"16-bit, peak 32767", 16, 1, {32767, -5}, {}, "32767", ""},
      {"8-bit within 64..192", 8, 1, {192, 64, 128, 100}, {255, 1, 128, 72}, "192", " 1.9844 db"},
      {"the first channel of a chunk first", 16, 2, {-100, 100, 50, 50}, {-32767, 32767, 16384, 16384}, "-100",
       "327.6700 db"},
  };
  // Numbered names keep the cases apart, so a "_norm" file from one case cannot be taken for the
  // result of another.
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string src = folder / ("s" + std::to_string(n++) + ".wav");
    WriteBytes(src, PcmFile(c.bits, c.channels, c.bits == 8 ? Samples8(c.in) : Samples16(c.in)));
    // Cleared here because a case that is not scaled expects an empty caption, and the previous
    // case may have left its gain.
    t.con->LabGain->SetCaption("");
    const std::string result = t.con->NormalizeFile(src);
    EXPECT_EQ(t.con->Label2->GetCaption(), c.peak);
    EXPECT_EQ(t.con->LabGain->GetCaption(), c.gain);
    if (c.out.empty()) {
      EXPECT_EQ(result, src) << "scanned as it is";
      EXPECT_FALSE(Exists(DerivedFileName(src, "_norm")));
      // The first case leaves a file name in this label and the test does not clear it, so
      // NormalizeFile itself has to empty it when it scales nothing.
      EXPECT_EQ(t.con->labdest->GetCaption(), "");
    } else {
      EXPECT_EQ(result, DerivedFileName(src, "_norm"));
      EXPECT_EQ(DataOf(result), c.bits == 8 ? Samples8(c.out) : Samples16(c.out));
      EXPECT_EQ(t.con->labdest->GetCaption(), ExtractFileName(result));
    }
  }
  EXPECT_EQ(t.con->Gauge->GetProgress(), 100);
  EXPECT_EQ(Screen->GetCursor(), crDefault);
}

TEST(Normalize, RoundsHalvesToEvenAndClamps) {
  using WaveNormalize::ScaleSample;
  // The factors are chosen to land on halves: 3 * 1.5 = 4.5 must give 4, where rounding away from
  // zero would give 5. For 8 bits the distance from 128 is scaled: 131 is 3 above, 4.5 becomes 4,
  // and 132 is stored. 250 would reach 128 + 183 = 311 and stops at 255.
  const struct {
    int stored, bits;
    long double factor;
    int expected;
  } cases[] = {
      {1, 16, 1.5L, 2},         {3, 16, 1.5L, 4},          {5, 16, 1.5L, 8},         {-1, 16, 1.5L, -2},
      {-3, 16, 1.5L, -4},       {7, 16, 0.5L, 4},          {30000, 16, 1.5L, 32767}, {-30000, 16, 1.5L, -32768},
      {129, 8, 1.5L, 130},      {131, 8, 1.5L, 132},       {127, 8, 1.5L, 126},      {250, 8, 1.5L, 255},
      {5, 8, 1.5L, 0},          {133, 8, 1.5L, 136},
  };
  for (const auto& c : cases)
    EXPECT_EQ(ScaleSample(c.stored, c.bits, c.factor), c.expected) << c.stored << " x " << double(c.factor);
}

// The shown window's gauge follows the passes by its percent: a repaint per 4096-byte
// chunk made a ten-minute file take minutes.
TEST(Normalize, TheGaugePaintsPerPercentNotPerChunk) {
  TTools t;
  TFolder folder;
  // 1048576 samples of two bytes are 2 MiB, which is 512 chunks of 4096 bytes.
  std::vector<int> v(2 * 1024 * 1024 / 2);
  for (size_t i = 0; i < v.size(); ++i) v[i] = int(i % 2000) - 1000;
  const std::string src = folder / "long.wav";
  WriteBytes(src, PcmFile(16, 2, Samples16(v)));
  t.con->Show();
  // Lets the paints caused by showing the window happen first, so that they are not counted as
  // progress.
  PumpFor(50);
  const int before = t.con->Gauge->PaintCount();
  const std::string result = t.con->NormalizeFile(src);
  ASSERT_EQ(result, DerivedFileName(src, "_norm"));
  const int paints = t.con->Gauge->PaintCount() - before;
  EXPECT_GT(paints, 50) << "the progress shows";
  // A pass can show 101 values, 0 to 100, and there are two passes; 10 more allow for stray
  // repaints. One paint per chunk would give about 1024.
  EXPECT_LE(paints, 2 * 101 + 10) << "two passes of 512 chunks each";
  t.con->Hide();
  DeleteFileA(result.c_str());
}

// Only a dot after the last separator, backslash or slash, starts an extension. In "c:\a.wav\take"
// the dot belongs to the folder, so the suffix goes at the end; in "x.y.wav" only ".wav" is moved
// behind the suffix.
TEST(Normalize, DerivedNamesReplaceOnlyTheFilesOwnExtension) {
  const struct {
    const char *source, *suffix, *expected;
  } cases[] = {
      {"c:\\calls\\call.wav", "_acm", "c:\\calls\\call_acm.wav"},
      {"c:\\a.wav\\b.wav", "_acm", "c:\\a.wav\\b_acm.wav"},
      {"c:\\a.wav\\take", "_acm", "c:\\a.wav\\take_acm"},
      {"take", "_norm", "take_norm"},
      {"x.y.wav", "_L", "x.y_L.wav"},
      {"c:\\d\\call_acm.wav", "_norm", "c:\\d\\call_acm_norm.wav"},
      {"d/e.f/g", "_Swap", "d/e.f/g_Swap"},
  };
  for (const auto& c : cases) EXPECT_EQ(DerivedFileName(c.source, c.suffix), c.expected) << c.source;
}

TEST(Normalize, SourcesThatAreNotPcmOrSilent) {
  TTools t;
  TFolder folder;
  // IMA ADPCM, mono 44100 Hz: one block.
  const std::string adpcm = folder / "adpcm.wav";
  // A 512-byte mono block has a 4-byte header that carries one sample, then 508 bytes of two
  // samples each: 1 + 1016 = 1017, the count in the format's extra field and in the fact chunk.
  WriteBytes(adpcm, Riff(Chunk("fmt ", FmtBody(0x11, 1, 44100, 22311, 512, 4) + Le16(2) + Le16(1017)) +
                         Chunk("fact", Le32(1017)) + Chunk("data", std::string(512, '\x11'))));
  EXPECT_EQ(t.con->ConvertFile(adpcm), "");
  EXPECT_EQ(t.con->NormalizeFile(adpcm), "");
  EXPECT_FALSE(t.norm->NormalizeFile(adpcm));
  EXPECT_FALSE(Exists(folder / "adpcm_acm.wav"));
  // Silence: nothing to scale to.
  const std::string silent = folder / "silent.wav";
  WriteBytes(silent, PcmFile(16, 2, std::string(4000, '\0')));
  const std::string acm = t.con->ConvertFile(silent);
  EXPECT_EQ(acm, folder / "silent_acm.wav");
  // A silent file comes back under its own name, so the caller can go on with it; the empty string
  // is the answer for a source that is refused.
  EXPECT_EQ(t.con->NormalizeFile(acm), acm);
  EXPECT_FALSE(Exists(folder / "silent_acm_norm.wav"));
  // True does not mean that a file was written: this window also returns it for silence and, in
  // the next test, for a cancelled choice and a refused target.
  EXPECT_TRUE(t.norm->NormalizeFile(silent));
  // This is the whole list of boxes, so it also shows that the refused ADPCM file and the other
  // window's silent file raised none.
  EXPECT_EQ(t.boxes, std::vector<std::string>{"The wave file is silent: no scaling is done."});
  EXPECT_EQ(folder.Files().size(), 3u) << "adpcm, silent and its copy";
}

TEST(Normalize, TheTargetIsChosenAndNeverTheSource) {
  TTools t;
  TFolder folder;
  const std::string src = folder / "src.wav";
  const std::string bytes = PcmFile(16, 1, Samples16({1000, -2000, 3}));
  WriteBytes(src, bytes);
  auto choose = [&](const std::string& Name) {
    // The step returns false until the dialog is visible and its field exists. Name is captured by
    // value because the step runs after the argument, often a temporary, is gone.
    return TDialogScript::TStep([&t, Name] {
      HWND frame = t.norm->SaveDialog->GetHandle();
      if (!frame || !IsWindowVisible(frame)) return false;
      HWND edit = FindDialogItem(frame, 1148);
      if (!edit) edit = FindDialogItem(frame, 1152);
      // Cancelling comes before the check for the edit field, since it does not need one.
      if (Name.empty()) return PressButton(frame, IDCANCEL);
      if (!edit) return false;
      SetWindowTextA(edit, Name.c_str());
      return PressButton(frame, IDOK);
    });
  };
  {
    // The script has to be in place before the call, because NormalizeFile returns only after the
    // save dialog has been answered.
    TDialogScript script({choose(src)});
    EXPECT_TRUE(t.norm->NormalizeFile(src));
  }
  EXPECT_EQ(ReadBytes(src), bytes) << "the source stays";
  EXPECT_EQ(t.boxes, std::vector<std::string>{"The normalized file cannot replace its own source."});
  {
    TDialogScript script({choose("")});
    EXPECT_TRUE(t.norm->NormalizeFile(src));
  }
  EXPECT_EQ(folder.Files(), std::vector<std::string>{"src.wav"}) << "a cancelled choice writes nothing";
  {
    TDialogScript script({choose(folder / "out.wav")});
    EXPECT_TRUE(t.norm->NormalizeFile(src));
  }
  // The factor is 32767 / 2000 = 16.3835: 1000 gives 16383.5, rounded to the even 16384, and 3
  // gives 49.15, stored as 49.
  EXPECT_EQ(DataOf(folder / "out.wav"), Samples16({16384, -32767, 49}));
  EXPECT_EQ(t.norm->labdest->GetCaption(), "out.wav");
  EXPECT_EQ(t.norm->SaveDialog->GetTitle(), "Save Normalized File as");
}

TEST(Normalize, AFailedWriteLeavesTheOldTargetAndNoFileBehind) {
  TTools t;
  TFolder folder;
  const std::string src = folder / "src.wav";
  // 40000 samples are 80000 bytes, about twenty chunks of 4096, so the run is well under way when
  // the progress reaches 50.
  std::vector<int> samples(40000, 7);
  samples[5] = 1000;
  WriteBytes(src, PcmFile(16, 2, Samples16(samples)));
  const std::string target = folder / "src_norm.wav";
  // Sorted, because the comparison needs a fixed order and a folder listing does not promise one.
  auto files = [&] {
    std::vector<std::string> names = folder.Files();
    std::sort(names.begin(), names.end());
    return names;
  };
  // Failing midway: the data stops coming after a part was written.
  WriteBytes(target, "old target");
  {
    TZelWave source, out;
    source.SetTimeFormat(tfByte);
    source.SetFileName(src);
    source.OpenFile();
    EXPECT_THROW(WaveNormalize::WriteScaled(&source, &out, target, 2.0L,
                                            [](int Percent) {
                                              // The progress callback is the way into the middle
                                              // of the write: what it throws passes through
                                              // WriteScaled, which must clean up on its way out.
                                              if (Percent >= 50) throw EZelWaveError("Error writing wave file");
                                            }),
                 EZelWaveError);
    source.CloseFile();
  }
  // The old bytes survive a half-done write only if the new data go to another file that takes the
  // target's name at the end.
  EXPECT_EQ(ReadBytes(target), "old target");
  EXPECT_EQ(files(), (std::vector<std::string>{"src.wav", "src_norm.wav"})) << "no temporary file";
  // Failing at the end: the target cannot be replaced (a folder of that name).
  DeleteFileA(target.c_str());
  // A folder cannot be replaced by a file, so scanning and writing succeed and the last step
  // fails. The listing below leaves the folder itself out.
  ASSERT_TRUE(CreateDirectoryA(target.c_str(), nullptr));
  EXPECT_THROW(t.con->NormalizeFile(src), Exception);
  EXPECT_EQ(files(), std::vector<std::string>{"src.wav"}) << "no temporary file";
  EXPECT_EQ(Screen->GetCursor(), crDefault);
  RemoveDirectoryA(target.c_str());
  // Windows refuses to delete a file that is held open without delete sharing, so success shows
  // that the failed run let go of its source.
  EXPECT_TRUE(DeleteFileA(src.c_str())) << "the source is closed";
}

// The data equals sox's "vol" by the same factor, but for exact halves (sox rounds them
// up, we to even).
TEST(Normalize, DataMatchesSoxVolumeButForExactHalves) {
  TTools t;
  TUnixFile src("norm-src.wav", "dtmf-"), peer("norm-sox.wav", "dtmf-");
  // A fixed seed repeats the same noise in each run, so a difference can be reproduced.
  std::mt19937 rng(7);
  std::normal_distribution<double> g(0, 3000);
  std::vector<int> v;
  for (int i = 0; i < 2 * 44100; ++i) v.push_back(int(std::lround(std::fmax(-12345, std::fmin(12345, g(rng))))));
  // Noise may never reach the limit, so one sample is set to it; the peak is then known to be
  // 12345 and the factor below equals the one NormalizeFile works out.
  v[100] = -12345;
  WriteBytes(src.Windows, PcmFile(16, 2, Samples16(v)));
  const std::string ours = t.con->NormalizeFile(src.Windows);
  ASSERT_EQ(ours, DerivedFileName(src.Windows, "_norm"));
  const long double factor = 32767.0L / 12345;
  char f[64];
  // Seventeen significant digits bring a double back exactly, so sox scales by the same value.
  std::snprintf(f, sizeof f, "%.17g", double(factor));
  // The -D option turns off sox's dither, whose added noise would make samples differ at random.
  ASSERT_EQ(RunUnix("sox -D '" + src.Unix + "' '" + peer.Unix + "' vol " + f), 0);
  const std::string a = DataOf(ours), b = DataOf(peer.Windows);
  ASSERT_EQ(a.size(), b.size());
  int differ = 0, halves = 0;
  for (size_t i = 0; i + 1 < a.size(); i += 2) {
    const long double x = (long double)v[i / 2] * factor;
    // Taking the fraction from the floor works for negative values too: -2.5 - (-3) = 0.5. The
    // small tolerance absorbs the rounding error of the product.
    const bool half = std::fabs(x - std::floor(x) - 0.5L) < 1e-9L;
    halves += half;
    if (a.compare(i, 2, b, i, 2) != 0 && !half) ++differ;
  }
  EXPECT_EQ(differ, 0);
  DeleteFileA(ours.c_str());
}

}  // namespace
