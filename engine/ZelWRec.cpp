/*
 * Records from a wave input into a wave file and presents the pair as one component. Samples run
 * from the input through the file to the recorder, while control comes back as events: the
 * constructor's lambdas turn the inner objects' notifications into the recorder's own events. A
 * change of the file's name or its closing stops the input, and formats are refused between the
 * start and the end of such a change. StartRecording notes the wave's position so that GetPosition
 * can count on from it when appending.
 */
#include "ZelWRec.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "classlib/Application.h"
#include "classlib/Streams.h"
#include "engine/ZelACMDlg.h"
#include "engine/ZelObj.h"
#include "engine/ZelWaveIO.h"

IMPLEMENT_CLASS_PROPS(TZelWaveRecorder, TZelDSPComponent)

std::vector<TPropInfo> TZelWaveRecorder::PublishedProps() {
  using C = TZelWaveRecorder;
  // ProductName and InputFormat have setters that store nothing, so a value read from a form
  // leaves the recorder as it was.
  return {published::Event<C>("OnStart", &C::OnStart),
          published::Event<C>("OnStop", &C::OnStop),
          published::Event<C>("OnPause", &C::OnPause),
          published::Event<C>("OnRestart", &C::OnRestart),
          published::Event<C>("OnChange", &C::OnChange),
          published::Event<C>("OnData", &C::OnData),
          PublishOutput<C>(),
          published::Object<C>("Wave", &C::GetWave, &C::SetWave),
          PublishBufferSize<C>(),
          published::Int<C>("NumBuffers", &C::GetNumBuffers, &C::SetNumBuffers),
          published::Int<C>("DeviceID", &C::GetDeviceID, &C::SetDeviceID, &ZelDeviceIdIdents()),
          published::Str<C>("ProductName", &C::GetProductName, &C::SetProductName),
          published::Enum<C>("TimeFormat", &C::GetTimeFormat, &C::SetTimeFormat, ZelTimeFormatsType),
          published::Enum<C>("CallBackMode", &C::GetCallBackMode, &C::SetCallBackMode, ZelCBModeType),
          published::Int<C>("MaxRecordTime", &C::GetMaxRecordTime, &C::SetMaxRecordTime),
          published::Enum<C>("Mode", &C::GetMode, &C::SetMode, ZelModeType),
          published::Enum<C>("BitLength", &C::GetBitLength, &C::SetBitLength, ZelBitsType),
          published::Int<C>("SampleRate", &C::GetSampleRate, &C::SetSampleRate),
          published::Str<C>("InputFormat", &C::GetInputFormat, &C::SetInputFormat),
          published::Bool<C>("OverwriteExisting", &C::GetOverwriteExisting, &C::SetOverwriteExisting)};
}

TZelWaveRecorder::TZelWaveRecorder(TComponent* AOwner) : TZelDSPComponent(AOwner) {
  // The inner file passes what it wrote on to the recorder, which publishes no Input.
  HiddenInputAllowed = true;
  FFile = NewObject<TZelWaveFile>(this);
  // The target of a recording may not exist yet.
  FFile->GetWave()->SetFileMustExist(false);
  FFile->OnChange = [this](TObject*) { FileChanging(); };
  FFile->OnChanged = [this](TObject*) { FileChanged(); };
  FFile->OnClose = [this](TObject*) { FileClosed(); };
  FWaveIn = NewObject<TZelWaveIn>(this);
  FWaveIn->SetOutput(FFile);
  FWaveIn->OnOpen = [this](TObject*) { InputOpened(); };
  FWaveIn->OnStop = [this](TObject*) { InputStopped(); };
  FWaveIn->OnPause = [this](TObject*) { Fire(OnPause); };
  FWaveIn->OnRestart = [this](TObject*) { Fire(OnRestart); };
  FWaveIn->OnBufferReady = [this](TObject*, PWaveHdr Header) { InputData(Header); };
  FFile->SetOutput(this);
}

void TZelWaveRecorder::BeforeDestruction() {
  // Sets csDestroying before Stop, so that Fire and InputData stay silent while the input winds
  // down.
  Destroying();
  Stop();
  if (FWaveIn) {
    // The lambdas hold this, so they are detached before the inner objects are freed and can't
    // call into a recorder that is half gone.
    FWaveIn->OnOpen = FWaveIn->OnStop = FWaveIn->OnPause = FWaveIn->OnRestart = nullptr;
    FWaveIn->OnBufferReady = nullptr;
  }
  if (FFile) FFile->OnChange = FFile->OnChanged = FFile->OnClose = nullptr;
  FreeAndNil(FFile);
  FreeAndNil(FWaveIn);
  inherited::BeforeDestruction();
}

TZelWaveRecorder::~TZelWaveRecorder() = default;

void TZelWaveRecorder::Fire(const TNotifyEvent& Event) {
  if (Event && !GetComponentState().Contains(csDestroying)) Event(this);
}

// ---- Recording ----------------------------------------------------------------------

void TZelWaveRecorder::StartRecording() {
  if ((FWaveIn->GetState() & dsStarted) || GetWave()->GetFileName().empty()) return;
  // Taken before the input starts, while the position still reflects the old contents. The early
  // return above keeps a second call from replacing it in mid-recording.
  FOldLength = GetWave()->GetPosition();
  FWaveIn->Start();
}

void TZelWaveRecorder::Stop() {
  // The file's handlers are set before the input is created and can lead here, hence the null
  // test.
  if (!FWaveIn) return;
  FWaveIn->Stop();
  FWaveIn->Close();
}

uint8_t TZelWaveRecorder::GetState() const { return FWaveIn->GetState(); }

int32_t TZelWaveRecorder::GetPosition() {
  if (FWaveIn->GetState() & dsOpened) {
    const int32_t recorded = FWaveIn->GetPosition();
    // With 5000 units noted at the start and 1200 recorded since, appending gives 6200 and
    // overwriting gives 1200.
    return GetOverwriteExisting() ? recorded : recorded + FOldLength;
  }
  return GetOverwriteExisting() ? 0 : GetWave()->GetPosition();
}

void TZelWaveRecorder::InputOpened() { Fire(OnStart); }

void TZelWaveRecorder::InputStopped() {
  // Closing comes first, so an OnStop handler finds the input already closed. Stop closes as well,
  // so Close may run twice for one recording.
  FWaveIn->Close();
  Fire(OnStop);
}

void TZelWaveRecorder::InputData(PWaveHdr Header) {
  // Repeats the test made in Fire, which can't pass on the buffer header.
  if (OnData && !GetComponentState().Contains(csDestroying)) OnData(this, Header);
}

void TZelWaveRecorder::FileChanging() {
  // Locked before Stop, so that a format arriving while the input shuts down or the name changes
  // is ignored. FileChanged has to follow, or SetWaveFormat would go on refusing every format.
  FFormatLock = true;
  Stop();
  Fire(OnChange);
}

void TZelWaveRecorder::FileChanged() { FFormatLock = false; }

void TZelWaveRecorder::FileClosed() { Stop(); }

// ---- Formats and settings -----------------------------------------------------------

void TZelWaveRecorder::SetWaveFormat(const WAVEFORMATEX* Format) {
  if (FFormatLock) return;
  const WAVEFORMATEX* input = FWaveIn ? FWaveIn->GetWaveFormat() : nullptr;
  // The comparison ends the round trip: a new format goes to the input, and when the same format
  // returns through the file it matches and is stored by the inherited method. Without it the
  // format would circle endlessly. Sizes are compared first, so memcmp never reads past the
  // shorter structure. A null format goes straight to the inherited method.
  if (Format && FWaveIn &&
      (!input || WaveFormatSize(input) != WaveFormatSize(Format) ||
       std::memcmp(input, Format, size_t(WaveFormatSize(Format))) != 0)) {
    FWaveIn->SetWaveFormat(Format);
    return;
  }
  inherited::SetWaveFormat(Format);
}

// The input is gone only while the recorder is being destroyed.
int32_t TZelWaveRecorder::GetBufferSize() { return FWaveIn ? FWaveIn->GetBufferSize() : inherited::GetBufferSize(); }
void TZelWaveRecorder::SetBufferSize(int32_t Value) {
  if (FWaveIn) FWaveIn->SetBufferSize(Value);
}

void TZelWaveRecorder::SetTimeFormat(TZelTimeFormats Value) {
  // Both need the same unit because GetPosition adds a position of the wave to one of the input.
  FWaveIn->SetTimeFormat(Value);
  GetWave()->SetTimeFormat(Value);
}

std::string TZelWaveRecorder::GetInputFormat() const {
  std::string tag, description;
  if (!GetFormatNames(FWaveIn->GetWaveFormat(), tag, description)) return LoadResStr(6);
  return tag + " " + description;
}

void TZelWaveRecorder::SetInputFormat(const std::string&) {
  // A stored form writes the text and gives it back when it loads: nothing to say then.
  const TComponentState state = GetComponentState();
  if (state.Contains(csLoading) || state.Contains(csReading)) return;
  ShowMessageBox("This is a read-only property, please use SelectFormat.", "Information",
                 MB_OK | MB_ICONINFORMATION);
}

void TZelWaveRecorder::DefineProperties(TFiler& Filer) {
  inherited::DefineProperties(Filer);
  const WAVEFORMATEX* own = GetWaveFormat();
  // PCM needs no such record, since the published Mode, BitLength and SampleRate describe it.
  Filer.DefineBinaryProperty(
      "WaveFormatEx", [this](TStream& Stream) { ReadWaveFormatEx(Stream); },
      [this](TStream& Stream) { WriteWaveFormatEx(Stream); }, own && own->wFormatTag != WAVE_FORMAT_PCM);
}

void TZelWaveRecorder::ReadWaveFormatEx(TStream& Stream) {
  const int64_t size = Stream.GetSize();
  // cbSize is a 16-bit field, so a header with the largest possible extra data still fits under
  // this limit. An empty or larger record leaves the input's format alone.
  if (size <= 0 || size > 0x10000 + int64_t(sizeof(WAVEFORMATEX))) return;
  std::vector<uint8_t> bytes(size_t(size), 0);
  Stream.SetPosition(0);
  Stream.ReadBuffer(bytes.data(), int32_t(size));
  // A record shorter than its cbSize claims is read with zeros behind it.
  bytes.resize(std::max(bytes.size(), sizeof(WAVEFORMATEX)), 0);
  // The header must be complete before its size fields can be read, which is why the buffer grows
  // in two steps. A 16-byte record is first padded to 18 bytes, giving a cbSize of 0, and this
  // step then adds whatever the header claims beyond that.
  bytes.resize(std::max(bytes.size(), size_t(WaveFormatSize(reinterpret_cast<WAVEFORMATEX*>(bytes.data())))), 0);
  FWaveIn->SetWaveFormat(reinterpret_cast<WAVEFORMATEX*>(bytes.data()));
}

void TZelWaveRecorder::WriteWaveFormatEx(TStream& Stream) {
  const WAVEFORMATEX* f = FWaveIn->GetWaveFormat();
  // No length is written in front, as the reader takes it from the size of the stream.
  if (f) Stream.WriteBuffer(f, WaveFormatSize(f));
}

void RegisterZelWRec() { RegisterClass<TZelWaveRecorder>(); }
