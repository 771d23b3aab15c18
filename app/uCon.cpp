/*
 * Turns a chosen PCM wave file into a 16-bit stereo copy and then, if that copy is below full
 * scale, into a second copy scaled up to it. Button1Click passes the name ConvertFile returns to
 * NormalizeFile, which makes two passes over the same open source: FindPeak measures, WriteScaled
 * multiplies. The functions in WaveNormalize hold no state of their own, so other windows can use
 * them with their own wave objects and progress callback.
 */
#include "app/uCon.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Screen.h"
#include "classlib/StdCtrls.h"
#include "classlib/SysUtils.h"
#include "controls/ZelCstDlg.h"
#include "controls/ZelGauge.h"
#include "engine/ZelPCMSup.h"
#include "engine/ZelWave.h"

TfCon* fCon = nullptr;

// The last dot counts as an extension only when it follows the last folder separator. In
// "c:\a.b\take" the dot is at 4 and the separator at 6, so the suffix goes at the very end.
std::string DerivedFileName(const std::string& Source, const std::string& Suffix) {
  const size_t folderEnd = Source.find_last_of("\\/:");
  const size_t dot = Source.find_last_of('.');
  if (dot == std::string::npos || (folderEnd != std::string::npos && dot < folderEnd)) return Source + Suffix;
  return Source.substr(0, dot) + Suffix + Source.substr(dot);
}

namespace WaveNormalize {

namespace {
constexpr int32_t ChunkBytes = 4096;

// Rounds to the nearest whole percent: 4096 of 12000 bytes gives 34. An empty wave gives 0 instead
// of dividing by zero.
int Percent(int64_t Done, int64_t Total) {
  return Total > 0 ? int(std::nearbyint(double(Done) * 100 / double(Total))) : 0;
}
}  // namespace

int32_t FullScale(int BitLength) { return BitLength == 8 ? 127 : 32767; }

// The source must already be open, with samples of 8 or 16 bits. Reading stops at the data size or
// at the first read that returns nothing, so a file shorter than it claims still yields the peak
// of what was read.
TPeak FindPeak(TZelWave* Source, const TProgress& Progress) {
  const WAVEFORMATEX* f = Source->GetWaveFormat();
  const int bits = f->wBitsPerSample, channels = std::max<int>(1, f->nChannels);
  const int bytes = bits / 8;
  const int64_t total = Source->GetDataSize();
  Source->SetPosition(0);
  std::vector<uint8_t> chunk(ChunkBytes);
  TPeak peak;
  int64_t done = 0;
  for (;;) {
    const int32_t want = int32_t(std::min<int64_t>(ChunkBytes, total - done));
    if (want <= 0) break;
    const int32_t got = Source->ReadDataBytes(chunk.data(), want);
    if (got <= 0) break;
    // Only whole frames are examined; leftover bytes at the end of a chunk are not measured.
    const int frames = got / (bytes * channels);
    for (int ch = 0; ch < channels; ++ch) {
      TPeak best;
      bool any = false;
      for (int i = 0; i < frames; ++i) {
        const uint8_t* p = chunk.data() + (size_t(i) * channels + ch) * bytes;
        int32_t value, magnitude;
        if (bits == 8) {
          value = *p;
          // Unsigned 8-bit samples rest at 128, so byte 28 has magnitude 100.
          magnitude = std::abs(value - 128);
        } else {
          // The bytes are little-endian and the sign comes from the 16-bit cast: 00 80 becomes
          // -32768. Its magnitude, 32768, fits because the arithmetic is 32-bit.
          value = int16_t(uint16_t(p[0] | (p[1] << 8)));
          magnitude = std::abs(value);
        }
        if (!any || magnitude > best.Magnitude) {
          best = {value, magnitude};
          any = true;
        }
      }
      // The strict comparison keeps the earlier peak on a tie. A silent source never passes it, so
      // both fields stay 0, even for 8 bits, where silence is stored as 128.
      if (any && best.Magnitude > peak.Magnitude) peak = best;
    }
    done += got;
    if (Progress) Progress(Percent(done, total));
  }
  return peak;
}

int32_t ScaleSample(int32_t Stored, int BitLength, long double Factor) {
  // The default rounding mode rounds halves to even.
  if (BitLength == 8) {
    // Scaling works on the distance from 128: byte 28 with factor 1.27 becomes -100 * 1.27 = -127,
    // stored as 1.
    const long double v = std::nearbyint((long double)(Stored - 128) * Factor) + 128;
    return int32_t(std::clamp<long double>(v, 0, 255));
  }
  const long double v = std::nearbyint((long double)Stored * Factor);
  // Clamping comes before the cast, so an oversized factor saturates the sample instead of
  // wrapping it round to the other sign.
  return int32_t(std::clamp<long double>(v, -32768, 32767));
}

// Expects an open source and rewinds it itself, so it can follow FindPeak directly. An exception
// reaches the caller only after the target is closed and the temporary file deleted.
void WriteScaled(TZelWave* Source, TZelWave* Target, const std::string& TargetName, long double Factor,
                 const TProgress& Progress) {
  const WAVEFORMATEX* f = Source->GetWaveFormat();
  const WAVEFORMATEX format = *f;
  const std::string full = ExpandFileName(TargetName);
  const std::string folder = ExtractFilePath(full);
  char temp[MAX_PATH];
  // With 0 as its number this call picks an unused name and creates an empty file under it. Using
  // the target's own folder keeps both on one volume, so the final move can be a plain rename.
  if (!GetTempFileNameA(folder.empty() ? "." : folder.c_str(), "nrm", 0, temp))
    throw EZelWaveError("Unable to create wave file");
  const std::string tempName = temp;
  try {
    Target->CreateFile(tempName, &format);
    const int bits = format.wBitsPerSample;
    const int64_t total = Source->GetDataSize();
    Source->SetPosition(0);
    // Every stored value scaled once: rounding in extended precision costs far more
    // per sample than a look-up.
    std::vector<uint16_t> scaled(bits == 8 ? 256 : 65536);
    // The index is the stored bit pattern, so negative 16-bit samples sit in the upper half: with
    // factor 2, entry 65535 stands for -1 and holds 65534, the pattern of -2.
    for (size_t i = 0; i < scaled.size(); ++i)
      scaled[i] = uint16_t(bits == 8 ? ScaleSample(int32_t(i), 8, Factor) : ScaleSample(int16_t(uint16_t(i)), 16, Factor));
    std::vector<uint8_t> chunk(ChunkBytes);
    int64_t done = 0;
    for (;;) {
      const int32_t want = int32_t(std::min<int64_t>(ChunkBytes, total - done));
      if (want <= 0) break;
      const int32_t got = Source->ReadDataBytes(chunk.data(), want);
      if (got <= 0) break;
      if (bits == 8) {
        for (int32_t i = 0; i < got; ++i) chunk[size_t(i)] = uint8_t(scaled[chunk[size_t(i)]]);
      } else {
        // The bound keeps the second byte inside the data read; an odd last byte is written
        // unchanged.
        for (int32_t i = 0; i + 1 < got; i += 2) {
          const uint16_t v = scaled[chunk[size_t(i)] | (chunk[size_t(i) + 1] << 8)];
          chunk[size_t(i)] = uint8_t(v & 0xFF);
          chunk[size_t(i) + 1] = uint8_t(v >> 8);
        }
      }
      // A short write, as on a full disk, counts as a failure, so a truncated file never replaces
      // the target.
      if (Target->WriteDataBytes(chunk.data(), got) != got) throw EZelWaveError("Error writing wave file");
      done += got;
      if (Progress) Progress(Percent(done, total));
    }
    // The file is closed before the move because an open handle can stop Windows from renaming it.
    Target->CloseFile();
    Target->Clear();
    if (!MoveFileExA(tempName.c_str(), full.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
      throw EZelWaveError("Unable to create wave file");
  } catch (...) {
    // Closing comes first here too, since an open file may refuse deletion.
    Target->CloseFile();
    Target->Clear();
    DeleteFileA(tempName.c_str());
    throw;
  }
}

std::string GainText(long double Factor) {
  char text[64];
  std::snprintf(text, sizeof text, "%7.4f", double(Factor));
  return std::string(text) + " db";
}

// Empty names match nothing, not even each other. Relative names are expanded against the current
// folder, so the answer can change with it.
bool SameFile(const std::string& A, const std::string& B) {
  return !A.empty() && !B.empty() && SameText(ExpandFileName(A), ExpandFileName(B));
}

}  // namespace WaveNormalize

namespace {

TLabel* AddLabel(TForm* Form, int Left, int Top, const std::string& Caption) {
  TLabel* l = NewObject<TLabel>(Form);
  l->SetParent(Form);
  l->SetBounds(Left, Top, 200, 16);
  l->SetCaption(Caption);
  return l;
}

// The hourglass while a pass runs, the normal cursor after it, also on a failure.
struct THourGlass {
  // The destructor sets the default cursor instead of restoring the previous one, so an inner
  // guard would end an outer one's hourglass early.
  THourGlass() {
    if (Screen) Screen->SetCursor(crHourGlass);
  }
  ~THourGlass() {
    if (Screen) Screen->SetCursor(crDefault);
  }
};

// The format is tested first, so a wave without one counts as not PCM.
bool IsPcm(TZelWave* Wave) { return Wave->GetWaveFormat() && Wave->GetFormatTag() == WAVE_FORMAT_PCM; }

}  // namespace

// The controls are created here in code, so they exist as soon as the constructor ends and no
// lookup by name is needed.
TfCon::TfCon(TComponent* AOwner) : TForm(AOwner, NewTag{}) {
  SetCaption("Convert and Normalize a wavefile");
  SetBorderStyle(bsDialog);
  SetPosition(poScreenCenter);
  SetClientSize(420, 200);
  Gauge1 = NewObject<TZelGauge>(this);
  Gauge1->SetParent(this);
  Gauge1->SetBounds(10, 10, 400, 20);
  Gauge1->SetCaption("Converting...");
  Gauge = NewObject<TZelGauge>(this);
  Gauge->SetParent(this);
  Gauge->SetBounds(10, 40, 400, 20);
  Gauge->SetCaption("Scanning...");
  AddLabel(this, 10, 72, "Peak:");
  Label2 = AddLabel(this, 60, 72, "");
  AddLabel(this, 200, 72, "Gain:");
  LabGain = AddLabel(this, 250, 72, "");
  // The doubled ampersand shows as a single one; alone it would mark a shortcut letter.
  AddLabel(this, 10, 100, "Converted && Normalized file: ");
  labdest = AddLabel(this, 10, 120, "");
  labdest->SetWidth(400);
  Button1 = NewObject<TButton>(this);
  Button1->SetParent(this);
  Button1->SetBounds(10, 160, 120, 28);
  Button1->SetCaption("Load wavfile");
  Button1->OnClick = [this](TObject* S) { Button1Click(S); };
  btnDone = NewObject<TButton>(this);
  btnDone->SetParent(this);
  btnDone->SetBounds(290, 160, 120, 28);
  btnDone->SetCaption("Done");
  btnDone->OnClick = [this](TObject*) { Close(); };
  OpenDialog = NewObject<TZelWaveOpenDialog>(this);
  OpenDialog->SetTitle("Open Wave File");
  OpenDialog->SetFilter("Wave-Files(*.wav)|*.wav");
  for (TZelWaveFile** w : {&WaveFile, &SrcFile, &DstFile}) {
    *w = NewObject<TZelWaveFile>(this);
    (*w)->GetWave()->SetTimeFormat(tfByte);
  }
  // The target is normally a new file, so its name must be accepted before anything exists under
  // it.
  DstFile->GetWave()->SetFileMustExist(false);
}

std::string TfCon::ConvertFile(const std::string& Source) {
  TZelWave* wave = WaveFile->GetWave();
  wave->SetFileName(Source);
  if (!IsPcm(wave)) return "";
  WAVEFORMATEX format;
  BuildPCMFormat(format, 16, 2, 44100);
  wave->OnProgress = [this](TObject* S, int32_t Done, int32_t Total, bool& Cancel) {
    ConvertProgress(S, Done, Total, Cancel);
  };
  const std::string target = DerivedFileName(Source, "_acm");
  wave->ConvertFile(target, &format);
  // The source is let go of, so that it can be written again.
  wave->Clear();
  return target;
}

// The Total check prevents a division by zero. The repaint is immediate, so the gauge moves
// without waiting for the message loop.
void TfCon::ConvertProgress(TObject*, int32_t Done, int32_t Total, bool&) {
  if (Total <= 0) return;
  Gauge1->SetProgress(int32_t(std::nearbyint(double(Done) * 100 / double(Total) + 0.5)));
  Gauge1->Repaint();
}

// The inner block ends before the final labels are set. Its guards unwind in reverse order, so the
// source is closed first and the cursor restored after it, on an exception as well.
std::string TfCon::NormalizeFile(const std::string& Source) {
  using namespace WaveNormalize;
  TZelWave* src = SrcFile->GetWave();
  src->SetFileName(Source);
  if (!IsPcm(src)) return "";
  std::string result = Source;
  {
    THourGlass hourGlass;
    struct TClose {
      TZelWave* Wave;
      ~TClose() {
        Wave->CloseFile();
        Wave->Clear();
      }
    } closeSource{src};
    // Opened after closeSource exists, so a failed open is cleaned up too.
    src->OpenFile();
    Gauge->SetVisible(true);
    // The gauge repaints itself at once when its percent changes: a repaint per chunk
    // would cost more than the pass.
    auto progress = [this](int P) { Gauge->SetProgress(P); };
    const TPeak peak = FindPeak(src, progress);
    Label2->SetCaption(std::to_string(peak.Value));
    Label2->Repaint();
    const int bits = src->GetBitLength();
    // At full scale, or silent (nothing to scale to), the source is scanned as it is.
    if (peak.Magnitude > 0 && peak.Magnitude < FullScale(bits)) {
      // A 16-bit peak of 16384 gives 32767 / 16384, about 1.99994; an 8-bit magnitude of 64 gives
      // 127 / 64, about 1.984. The check above keeps the divisor from being 0 and the factor above
      // 1.
      const long double factor = (long double)FullScale(bits) / peak.Magnitude;
      LabGain->SetCaption(GainText(factor));
      LabGain->Repaint();
      // The suffixes add up: "take_acm.wav" becomes "take_acm_norm.wav", so the source being read
      // is not the file being replaced.
      result = DerivedFileName(Source, "_norm");
      Gauge->SetCaption("Normalize...");
      WriteScaled(src, DstFile->GetWave(), result, factor, progress);
    }
  }
  // The label stays empty when no scaled copy was made.
  labdest->SetCaption(result == Source ? "" : ExtractFileName(result));
  btnDone->SetVisible(true);
  return result;
}

void TfCon::Button1Click(TObject*) {
  if (OpenDialog->Execute()) {
    // The inner call finishes first, so the peak is measured on the converted copy and the chosen
    // file is only read.
    NormalizeFile(ConvertFile(OpenDialog->GetFileName()));
  } else {
    ShowMessageBox("Please select a Wavefile!", "", MB_OK | MB_ICONINFORMATION);
  }
}

IMPLEMENT_CLASS(TfCon, TForm)

void RegisterUCon() { RegisterClass<TfCon>(); }
