/*
 * Binds the main window's controls by name, keeps their state in project files and the registry,
 * and routes audio between the input, the wave player, the generator, the recorder, the displays
 * and the tone decoder. Loading binds the components, FormShow restores the settings and starts
 * the live input, and FormClose ends the scan before it stores the settings and closes the
 * devices. Handlers that rewire the chain stop a running scan first, because the scan feeds the
 * same peak detector from a worker thread. Its symbols and progress reach the controls through a
 * locked hand-over object that the main thread empties.
 */
#include "app/uMain.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <mutex>
#include <string>

#include "app/uBins.h"
#include "app/uCon.h"
#include "app/uCovert.h"
#include "app/uDrvIn.h"
#include "app/uDrvOut.h"
#include "app/uDtmf.h"
#include "app/uDtmfDecoder.h"
#include "app/uInfo.h"
#include "app/uNormalize.h"
#include "app/uSetupPrint.h"
#include "app/uSpecBack.h"
#include "app/uSpecOutfit.h"
#include "app/uSplit.h"
#include "app/uSwap.h"
#include "app/u_results.h"
#include "classlib/IniFiles.h"
#include "classlib/Menus.h"
#include "classlib/Screen.h"
#include "classlib/Shell.h"
#include "classlib/SysUtils.h"
#include "classlib/Thread.h"
#include "classlib/Timer.h"
#include "classlib/Variant.h"
#include "controls/ZelBmpBtn.h"
#include "controls/ZelClrBtn.h"
#include "controls/ZelCstDlg.h"
#include "controls/ZelEdit.h"
#include "controls/ZelGauge.h"
#include "controls/ZelLEDLbl.h"
#include "controls/ZelLEDS.h"
#include "controls/ZelSlider.h"
#include "controls/ZelSpin.h"
#include "displays/ZelConect.h"
#include "displays/ZelLevel.h"
#include "displays/ZelOscope.h"
#include "displays/ZelSpectr.h"
#include "engine/ZelFXGen.h"
#include "engine/ZelMPEG.h"
#include "engine/ZelPeak.h"
#include "engine/ZelTrigg.h"
#include "engine/ZelUtils.h"
#include "engine/ZelWRec.h"
#include "engine/ZelWavIn.h"
#include "engine/ZelWavOut.h"
#include "engine/ZelWave.h"

const char* const MainRegistryKey = "Tarv-Products\\Spectrum Halvion Warden 3.2";
const char* const FrequencyRegistryKey = "Tarv-Products\\Spectrum Halvion Warden";
const char* const ProjectFolderName = "Halvion Projects";
const char* const PeakDataFolderName = "Halvion Peak Data";
const char* const DefaultProjectName = "Default.prj";
const char* const MakerMailAddress = "info@example.com";
const char* const MakerWebPage = "http://www.example.com/";
const char* const HelpFileName = "Spectrum Halvion pro.hlp";

TFrmMain* FrmMain = nullptr;

namespace {

// The registry of the application: missing or wrongly typed values give the default.
int ReadRegInteger(const std::string& Name, int Default) {
  Variant v;
  ReadVariantFromRegistry(HKEY_CURRENT_USER, MainRegistryKey, Name, v, Variant(int32_t(Default)));
  return v.AsInteger();
}
bool ReadRegBool(const std::string& Name, bool Default) {
  Variant v;
  ReadVariantFromRegistry(HKEY_CURRENT_USER, MainRegistryKey, Name, v, Variant(Default));
  return v.AsBoolean();
}
std::string ReadRegString(const std::string& Name, const std::string& Default) {
  Variant v;
  ReadVariantFromRegistry(HKEY_CURRENT_USER, MainRegistryKey, Name, v, Variant(Default));
  return v.AsString();
}
void WriteReg(const std::string& Name, const Variant& Value) {
  SaveVariantToRegistry(HKEY_CURRENT_USER, MainRegistryKey, Name, Value);
}
// A device the component could not take (a number beyond the devices present) leaves
// the stored number: storing "none" would outlive the device's return.
void WriteDeviceID(const std::string& Name, TZelDeviceId Value) {
  if (Value != InvalidId) WriteReg(Name, int32_t(Value));
}

// A project file's integer: decimal with an optional sign, nothing else. Anything a
// hand may have left there instead (letters, an empty value, a number beyond 32 bits)
// is no value at all, so the control keeps what it has.
bool ReadProjectInteger(TIniFile& Ini, const std::string& Section, const std::string& Key, int& Value) {
  const std::string text = Trim(Ini.ReadString(Section, Key, ""));
  // Eleven characters are enough for the longest 32-bit value, "-2147483648". With longer texts
  // refused here, strtoll cannot overflow its 64 bits below.
  if (text.empty() || text.size() > 11) return false;
  char* end = nullptr;
  const long long v = std::strtoll(text.c_str(), &end, 10);
  // The whole text must have been used: "12a" stops at the "a", and a lone "-" converts nothing
  // and leaves the end at the sign, so both are refused.
  if (*end != '\0' || !(text[0] == '-' || text[0] == '+' || (text[0] >= '0' && text[0] <= '9'))) return false;
  // "99999999999" passes the tests above but exceeds 2147483647. Value is written only after the
  // last test, so a refused text leaves the caller's variable alone.
  if (v < INT32_MIN || v > INT32_MAX) return false;
  Value = int(v);
  return true;
}

// An RGB value or one of the system colours.
bool IsColorValue(int Value) {
  // System colours have their top bit set, so as an int they are negative and need the unsigned
  // comparison: -2147483643 in a project file is 0x80000005 and lies in the second range, while -1
  // is 0xFFFFFFFF and is refused.
  return (Value >= 0 && Value <= 0xFFFFFF) || (uint32_t(Value) >= 0x80000000u && uint32_t(Value) <= 0x80000018u);
}

template <class T>
T* Find(TComponent* Owner, const char* Name) {
  // Null when no component has the name and also when the one found is of another class, so a
  // control renamed or replaced in the form yields a null pointer here, not an error.
  return dynamic_cast<T*>(Owner->FindComponent(Name));
}

}  // namespace

TFrmMain::TFrmMain(TComponent* AOwner) : TForm(AOwner) { RegisterHandlers(); }

TFrmMain::~TFrmMain() {
  // The hand-over loses its owner before the members go, so a call still queued for the main
  // thread finds no window to update. The global is cleared only while it points to this window.
  EndScanHandOver();
  if (FrmMain == this) FrmMain = nullptr;
}

std::string TFrmMain::ProgramFolder() { return ExtractFilePath(Application->GetExeName()); }

std::string TFrmMain::DefaultProjectFile() { return ProgramFolder() + ProjectFolderName + "\\" + DefaultProjectName; }

void TFrmMain::Loaded() {
  inherited::Loaded();
  // The order matters: BindScanComponents attaches the scan's handlers only if Trigger is set, and
  // BindComponents is what sets it.
  BindComponents();
  BindScanComponents();
}

void TFrmMain::BindComponents() {
  ZelSpectrum1 = Find<TZelSpectrum>(this, "ZelSpectrum1");
  ZelLevel1 = Find<TZelLevel>(this, "ZelLevel1");
  ZelLevel2 = Find<TZelLevel>(this, "ZelLevel2");
  ZelLevel3 = Find<TZelLevel>(this, "ZelLevel3");
  ZelLevel4 = Find<TZelLevel>(this, "ZelLevel4");
  ZelConnector1 = Find<TZelConnector>(this, "ZelConnector1");
  conect2 = Find<TZelConnector>(this, "conect2");
  ZelConnector3 = Find<TZelConnector>(this, "ZelConnector3");
  ZelPeakDetect1 = Find<TZelPeakDetect>(this, "ZelPeakDetect1");
  ZelWaveIn1 = Find<TZelWaveIn>(this, "ZelWaveIn1");
  ZelWaveOut1 = Find<TZelWaveOut>(this, "ZelWaveOut1");
  wavRecorder = Find<TZelWaveRecorder>(this, "wavRecorder");
  Trigger = Find<TZelTrigger>(this, "Trigger");
  LEDSpinYScale = Find<TZelLEDSpin>(this, "LEDSpinYScale");
  ZelLEDSpin55 = Find<TZelLEDSpin>(this, "ZelLEDSpin55");
  SpinFreq1 = Find<TZelLEDSpin>(this, "SpinFreq1");
  ZelSpinButton5 = Find<TZelSpinButton>(this, "ZelSpinButton5");
  // Despite its name this one is a TZelSpinButton. The class asked for must match the form's; the
  // control's class also decides the section in which SaveSettings stores its value.
  ZelLEDSpin18 = Find<TZelSpinButton>(this, "ZelLEDSpin18");
  RadioGroup2 = Find<TRadioGroup>(this, "RadioGroup2");
  rgUS = Find<TRadioGroup>(this, "rgUS");
  rgSample = Find<TRadioGroup>(this, "rgSample");
  rgGain = Find<TRadioGroup>(this, "rgGain");
  cb_result = Find<TCheckBox>(this, "cb_result");
  CheckBox5 = Find<TCheckBox>(this, "CheckBox5");
  CheckBox6 = Find<TCheckBox>(this, "CheckBox6");
  CheckBox7 = Find<TCheckBox>(this, "CheckBox7");
  labDTMF = Find<TZelLEDLABEL>(this, "labDTMF");
  Pan_func = Find<TPanel>(this, "Pan_func");
  PanGenerat = Find<TPanel>(this, "PanGenerat");
  PanPlayer = Find<TPanel>(this, "PanPlayer");
  PanAna1 = Find<TControl>(this, "PanAna1");
  PAnAna2 = Find<TControl>(this, "PAnAna2");
  PanAna3 = Find<TControl>(this, "PanAna3");
  SaveDialog1 = Find<TSaveDialog>(this, "SaveDialog1");
  OpenDialog1 = Find<TOpenDialog>(this, "OpenDialog1");
  BindWaveDialogs();
  BindTransportComponents();
}

// ---- The wave dialogs -----------------------------------------------------------------

void TFrmMain::BindWaveDialogs() {
  recWavDlg = Find<TZelWaveSaveDialog>(this, "recWavDlg");
  OpenMp3 = Find<TZelWaveOpenDialog>(this, "OpenMp3");
}

void TFrmMain::RegisterHandlers() {
  // The lambdas capture at most the window and read its component pointers when an event arrives,
  // so registration does not need the components to be bound yet.
  RegisterTransportHandlers();
  RegisterMethod<TNotifyEvent>("FormCreate", [this](TObject* S) { FormCreate(S); });
  RegisterMethod<TNotifyEvent>("FormShow", [this](TObject* S) { FormShow(S); });
  RegisterMethod<TCloseEvent>("FormClose", [this](TObject* S, TCloseAction& A) { FormClose(S, A); });
  RegisterMethod<TNotifyEvent>("FormResize", [this](TObject* S) { FormResize(S); });

  // File menu.
  RegisterMethod<TNotifyEvent>("SaveProject1Click", [this](TObject* S) { SaveProject1Click(S); });
  RegisterMethod<TNotifyEvent>("LoadPrject1Click", [this](TObject* S) { LoadPrject1Click(S); });
  RegisterMethod<TNotifyEvent>("SaveasDefault1Click", [this](TObject* S) { SaveasDefault1Click(S); });
  RegisterMethod<TNotifyEvent>("Exit1Click", [this](TObject*) { Close(); });

  // Selectors of the button area and the input menu.
  RegisterMethod<TNotifyEvent>("LineIn1Click", [this](TObject* S) { LineIn1Click(S); });
  RegisterMethod<TNotifyEvent>("labGeneratorClick", [this](TObject*) { ShowGeneratorPanel(); });
  RegisterMethod<TNotifyEvent>("labHalvionClick", [this](TObject*) { ShowAnalysisPanels(); });
  RegisterMethod<TNotifyEvent>("labPlayerClick", [this](TObject*) { ShowPlayerPanel(); });
  RegisterMethod<TNotifyEvent>("labExitClick", [this](TObject*) { Close(); });

  // The spectrum panels.
  // The zoom spin's change, from its buttons or a project file, reaches the spectrum:
  // a step up or down moves to the next power of two that way, and the spin then shows
  // what the spectrum took.
  RegisterMethod<TNotifyEvent>("LEDSpinYScaleChange", [this](TObject*) {
    // Going up, the scale doubles until it reaches the value or 16: from 4, a spin at 5 gives 8.
    // Going down, it doubles while the result still fits: from 4, a spin at 3 gives 2. A value of
    // zero or less ends at 1.
    const int value = LEDSpinYScale->GetValue(), current = ZelSpectrum1->GetFrequencyScale();
    int scale = 1;
    if (value > current)
      while (scale < value && scale < 16) scale *= 2;
    else
      while (scale * 2 <= value) scale *= 2;
    ZelSpectrum1->SetFrequencyScale(scale);
    // The spectrum has the last word on the scale. Should this change call the handler again, the
    // value equals the current scale, and a power of two comes out of the second loop unchanged,
    // so it settles.
    LEDSpinYScale->SetValue(ZelSpectrum1->GetFrequencyScale());
  });
  RegisterMethod<TNotifyEvent>("LEDSpinYScaleUpClick",
                               [this](TObject*) { LEDSpinYScale->SetValue(ZelSpectrum1->GetFrequencyScale()); });
  RegisterMethod<TNotifyEvent>("LEDSpinYScaleDownClick",
                               [this](TObject*) { LEDSpinYScale->SetValue(ZelSpectrum1->GetFrequencyScale()); });
  RegisterMethod<TNotifyEvent>("ZelLEDSpin55Change", [this](TObject*) {
    const int decay = ZelLEDSpin55->GetValue();
    ZelSpectrum1->SetDecay(decay);
    // The level bars get the spectrum's decay plus 2: a spin at 5 sets 5 there and 7 on the four
    // bars.
    for (TZelLevel* level : {ZelLevel1, ZelLevel2, ZelLevel3, ZelLevel4}) level->SetDecay(decay + 2);
  });
  RegisterMethod<TNotifyEvent>("rgGainClick", [this](TObject*) {
    const int index = rgGain->GetItemIndex();
    // With no item selected the index is -1. The range test keeps such a number from being cast to
    // a gain; the background is refreshed either way.
    if (index >= 0 && index <= 4) ZelSpectrum1->SetGain(TZelSpectrumGain(index));
    if (fSpecBack) fSpecBack->RefreshBackground();
  });
  RegisterMethod<TNotifyEvent>("CheckBox5Click",
                               [this](TObject*) { ZelSpectrum1->SetDisplayPeak(CheckBox5->GetChecked()); });
  RegisterMethod<TNotifyEvent>("CheckBox6Click",
                               [this](TObject*) { ZelSpectrum1->SetDrawGrid(CheckBox6->GetChecked()); });
  RegisterMethod<TNotifyEvent>("CheckBox7Click", [this](TObject*) {
    const int peaks = CheckBox7->GetChecked() ? 1 : 0;
    ZelSpectrum1->SetNumPeaks(peaks);
    for (TZelLevel* level : {ZelLevel1, ZelLevel2, ZelLevel3, ZelLevel4}) level->SetNumPeaks(peaks);
  });
  RegisterMethod<TNotifyEvent>("labFreezeClick", [this](TObject*) {
    // Freezing flips two switches of the first connector and leaves the devices and their links
    // alone, so the restart handler below only has to flip them back.
    ZelConnector1->SetRefreshOnStop(false);
    ZelConnector1->SetAutoTrigger(false);
  });
  RegisterMethod<TNotifyEvent>("labRestartClick", [this](TObject*) {
    ZelConnector1->SetRefreshOnStop(true);
    ZelConnector1->SetAutoTrigger(true);
  });

  // Preferences and Info: the shell reports nothing when it fails.
  RegisterMethod<TNotifyEvent>("StandardMixer1Click", [](TObject*) { ShellOpen("sndvol32.exe"); });
  RegisterMethod<TNotifyEvent>("Spectrumcontrols1Click", [](TObject*) {
    if (fOutfitSpec) fOutfitSpec->Show();
  });
  RegisterMethod<TNotifyEvent>("EmailTarvProducts1Click",
                               [](TObject*) { ShellOpen(std::string("mailto:") + MakerMailAddress); });
  RegisterMethod<TNotifyEvent>("TarvProductsWebsite1Click", [](TObject*) { ShellOpen(MakerWebPage); });
  RegisterMethod<TNotifyEvent>("About1Click", [](TObject*) {
    if (FrmInfo) FrmInfo->Show();
  });
  RegisterMethod<TNotifyEvent>("HelpFile1Click", [](TObject*) {
    // The help file is given by its bare name, so its folder must be the current one. The change
    // applies to the whole process.
    SetCurrentDir(ProgramFolder());
    ShellOpen(HelpFileName);
  });
  RegisterWaveToolHandlers();
  RegisterPreferenceHandlers();
  RegisterSlotHandlers();
}

// ---- Wave tools -----------------------------------------------------------------------

void TFrmMain::RegisterWaveToolHandlers() {
  RegisterMethod<TNotifyEvent>("SplitStereo1Click", [](TObject*) {
    if (fSplit) fSplit->ShowModal();
  });
  RegisterMethod<TNotifyEvent>("Swapchannel1Click", [](TObject*) {
    if (fSwap) fSwap->ShowModal();
  });
  RegisterMethod<TNotifyEvent>("ConvertMp3toWav1Click", [](TObject*) {
    if (fConvert) fConvert->ShowModal();
  });
}

// ---- Window -------------------------------------------------------------------------

void TFrmMain::FormCreate(TObject*) {
  FrmMain = this;
  // The system places a window the registry has no place for.
  if (ReadRegInteger("left", INT32_MIN) != INT32_MIN || ReadRegInteger("top", INT32_MIN) != INT32_MIN)
    SetPosition(poDesigned);
  // INT32_MIN stands for a place that was never stored. One stored coordinate is enough to leave
  // the system's placement, and the missing one then keeps the designed value, since each read
  // falls back to the present property.
  SetTop(ReadRegInteger("top", GetTop()));
  SetLeft(ReadRegInteger("left", GetLeft()));
  SetWidth(ReadRegInteger("wide", GetWidth()));
  SetHeight(ReadRegInteger("hei", GetHeight()));
  FormResize(this);
  // The spectrum fills the client area through its alignment.
}

void TFrmMain::FormResize(TObject*) {
  // Half of the spare width goes to each side: a window 1000 wide with a panel 600 wide puts the
  // panel at 200.
  if (Pan_func) Pan_func->SetLeft((GetWidth() - Pan_func->GetWidth()) / 2);
  // The background's columns follow the spectrum's new size.
  if (fSpecBack) fSpecBack->RedrawBackground();
}

void TFrmMain::FormShow(TObject*) {
  LoadSettings(DefaultProjectFile());
  PlayPaused = false;
  LoopPlaying = false;
  for (int i = 0; i < 4; ++i) {
    SlotFiles[i] = ReadRegString("BinData" + std::to_string(i), SlotFiles[i]);
    if (FrmSavBin && FrmSavBin->SlotLabels[i])
      FrmSavBin->SlotLabels[i]->SetCaption(UpperCase(ExtractFileName(SlotFiles[i])));
  }
  // LoadSettings may already have set this box, since it is one of the form's components. The
  // registry is read afterwards and wins; without a stored value the project's state stays.
  cb_result->SetChecked(ReadRegBool("show", cb_result->GetChecked()));
  ScanFormShow();
  ZelSpectrum1->SetLogFreq(true);
  ZelSpectrum1->FallingPeaks = true;
  // The live input. When it cannot start, its error goes to the exception box and the
  // splash stays; the window itself still shows, so that the program can be closed.
  try {
    ZelWaveIn1->Start();
  } catch (...) {
    Application->HandleException(this);
    return;
  }
  if (FrmInfo) FrmInfo->Hide();
}

// Runs one step and swallows whatever it throws, so that the statements after it still run.
// FormClose relies on this to reach its later steps; elsewhere it lets a device that fails to
// start pass without a message.
void TFrmMain::Guarded(const std::function<void()>& Step) {
  try {
    Step();
  } catch (...) {}
}

// Asks the trigger to close and waits until it reports tsClosed, for five seconds at most; after
// that it returns whatever the state is. Other handlers can run inside the wait, because messages
// are processed in it.
void TFrmMain::StopScan() {
  Trigger->Close();
  // A close asked for while a step works completes when that step ends.
  const DWORD until = GetTickCount() + 5000;
  while (!(Trigger->GetState() & tsClosed) && int(until - GetTickCount()) > 0) {
    Application->ProcessMessages();
    Sleep(1);
  }
}

void TFrmMain::FormClose(TObject*, TCloseAction&) {
  // A conversion still running ends without a result before its sink's folder or the
  // windows it reports to go.
  Guarded([] {
    if (fConvert) fConvert->Abandon();
  });
  // The scan's pump goes first: its stop handler reaches windows freed after this one,
  // and a step in work must end before anything it feeds is closed.
  Guarded([this] {
    Trigger->OnStop = nullptr;
    Trigger->OnBufferFilled = nullptr;
    StopScan();
  });
  // The normal place, also of a minimised or maximised window.
  Guarded([this] {
    WINDOWPLACEMENT place{};
    place.length = sizeof(place);
    // The window's present rectangle is the fallback for a window without a handle or a failed
    // query. Right and bottom are stored as width and height, which is what FormCreate reads back.
    RECT r{GetLeft(), GetTop(), GetLeft() + GetWidth(), GetTop() + GetHeight()};
    if (HandleAllocated() && GetWindowPlacement(GetHandle(), &place)) r = place.rcNormalPosition;
    WriteReg("top", int32_t(r.top));
    WriteReg("left", int32_t(r.left));
    WriteReg("wide", int32_t(r.right - r.left));
    WriteReg("hei", int32_t(r.bottom - r.top));
  });
  // A default project that cannot be written (its folder gone) must not keep the
  // rest of closing from running.
  Guarded([this] { SaveSettings(DefaultProjectFile()); });
  Guarded([this] {
    for (int i = 0; i < 4; ++i) WriteReg("BinData" + std::to_string(i), SlotFiles[i]);
    WriteReg("show", cb_result->GetChecked());
  });
  // The devices go after the settings: SaveSettings reads their numbers and callback modes from
  // these components.
  Guarded([this] { ZelWaveOut1->Close(); });
  Guarded([this] { ZelWaveIn1->Close(); });
}

void TFrmMain::ShowPlayerPanel() {
  for (TControl* c : {static_cast<TControl*>(PanGenerat), PanAna1, PAnAna2, PanAna3}) c->SetVisible(false);
  PanPlayer->SetVisible(true);
}

void TFrmMain::ShowGeneratorPanel() {
  for (TControl* c : {static_cast<TControl*>(PanPlayer), PanAna1, PAnAna2, PanAna3}) c->SetVisible(false);
  PanGenerat->SetVisible(true);
}

void TFrmMain::ShowAnalysisPanels() {
  PanGenerat->SetVisible(false);
  PanPlayer->SetVisible(false);
  for (TControl* c : {PanAna1, PAnAna2, PanAna3}) c->SetVisible(true);
}

// The live routing: input -> first connector (spectrum, oscilloscope, small bars) ->
// second connector (big bars) -> peak detector.
void TFrmMain::LineIn1Click(TObject*) {
  // Scan, input and output are closed before the links change, so that no buffer travels along a
  // chain that is being rebuilt.
  StopScan();
  CloseInput();
  ZelWaveOut1->Close();
  ZelConnector1->SetInput(ZelWaveIn1);
  ZelSpectrum1->SetEnabled(true);
  conect2->SetInput(ZelConnector1);
  conect2->SetOutput(ZelPeakDetect1);
  ZelWaveIn1->Start();
}

// ---- Project files ------------------------------------------------------------------

void TFrmMain::SaveSettings(const std::string& FileName) {
  if (!FileName.empty()) {
    // Written beside the file first and then put in its place: a write that fails
    // leaves the previous file whole. Keys of others in the file are kept.
    const std::string temp = FileName + ".tmp";
    DeleteFileA(temp.c_str());
    // For a new project there is nothing to copy, so the temporary file starts empty; the deletion
    // before it keeps leftovers of an earlier attempt out.
    CopyFileA(FileName.c_str(), temp.c_str(), FALSE);
    try {
      TIniFile ini(temp);
      // Each key holds the component's place in the form's list: a spin at place 12 is stored as
      // LedSpin12. Adding, removing or reordering components in the form shifts the places, and
      // project files saved before then give their values to other controls or to none.
      for (int i = 0; i < GetComponentCount(); ++i) {
        TComponent* c = GetComponents(i);
        const std::string n = std::to_string(i);
        // The order of these tests must match LoadSettings, since the first class that fits picks
        // the section.
        if (auto* spin = dynamic_cast<TZelLEDSpin*>(c)) {
          ini.WriteInteger("TzelLedSpin", "LedSpin" + n, spin->GetValue());
        } else if (auto* button = dynamic_cast<TZelSpinButton*>(c)) {
          ini.WriteInteger("TZelSpinButton", "SpinBnt" + n, button->GetValue());
        } else if (auto* check = dynamic_cast<TCheckBox*>(c)) {
          ini.WriteBool("TCheckBox", "Checked" + n, check->GetChecked());
        } else if (auto* group = dynamic_cast<TRadioGroup*>(c)) {
          ini.WriteInteger("TRadioGroup", "Index" + n, group->GetItemIndex());
        }
      }
      if (fOutfitSpec) {
        for (int i = 1; i <= 10; ++i)
          ini.WriteInteger("Color", "Color" + std::to_string(i), fOutfitSpec->ColorButtons[i]->GetValue());
        ini.WriteInteger("Bars", "Bar1", fOutfitSpec->ZelLEDSpin1->GetValue());
        ini.WriteInteger("Bars", "Bar5", fOutfitSpec->ZelLEDSpin55->GetValue());
        ini.WriteInteger("Bars", "Bar6", fOutfitSpec->ZelLEDSpin5->GetValue());
        ini.WriteInteger("Bars", "Bar7", fOutfitSpec->ZelLEDSpin6->GetValue());
      }
      // The values must be on disk before the move, which takes the file as it stands there.
      ini.UpdateFile();
      if (!MoveFileExA(temp.c_str(), FileName.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED))
        throw EIniFileException("Unable to write to " + FileName);
    } catch (...) {
      // A failure removes the temporary file and still stores the devices before the error goes on
      // to the caller.
      DeleteFileA(temp.c_str());
      WriteDevices();
      throw;
    }
  }
  WriteDevices();
}

void TFrmMain::WriteDevices() {
  // The devices live in the registry, not in the project, so loading another project brings back
  // the same ones. InvalidId is not written, while the callback mode is written in each case.
  WriteDeviceID("DeviceID in", ZelWaveIn1->GetDeviceID());
  WriteReg("CBMode in", uint8_t(ZelWaveIn1->GetCallBackMode()));
  WriteDeviceID("DeviceID out", ZelWaveOut1->GetDeviceID());
  WriteReg("CBMode out", uint8_t(ZelWaveOut1->GetCallBackMode()));
}

void TFrmMain::LoadSettings(const std::string& FileName) {
  SetCurrentDir(ProgramFolder() + ProjectFolderName);
  TIniFile ini(FileName);
  int v = 0;
  // Mirrors the walk in SaveSettings. A value that is missing or unreadable leaves its control as
  // it is, so an absent project file changes none of them. Setting a value may run the control's
  // change handler, so the order of the components is also the order in which those handlers run.
  for (int i = 0; i < GetComponentCount(); ++i) {
    TComponent* c = GetComponents(i);
    const std::string n = std::to_string(i);
    if (auto* spin = dynamic_cast<TZelLEDSpin*>(c)) {
      if (ReadProjectInteger(ini, "TzelLedSpin", "LedSpin" + n, v)) spin->SetValue(v);
    } else if (auto* button = dynamic_cast<TZelSpinButton*>(c)) {
      if (ReadProjectInteger(ini, "TZelSpinButton", "SpinBnt" + n, v)) button->SetValue(v);
    } else if (auto* check = dynamic_cast<TCheckBox*>(c)) {
      if (ReadProjectInteger(ini, "TCheckBox", "Checked" + n, v)) check->SetChecked(v != 0);
    } else if (auto* group = dynamic_cast<TRadioGroup*>(c)) {
      // No selection (-1) is a value; an index beyond the items is none.
      if (ReadProjectInteger(ini, "TRadioGroup", "Index" + n, v) && v >= -1 && v < group->GetItems()->GetCount())
        group->SetItemIndex(v);
    }
  }
  if (fOutfitSpec) {
    for (int i = 1; i <= 10; ++i)
      if (ReadProjectInteger(ini, "Color", "Color" + std::to_string(i), v) && IsColorValue(v))
        fOutfitSpec->ColorButtons[i]->SetValue(v);
    // Key numbers and control names do not line up: Bar6 belongs to ZelLEDSpin5 and Bar7 to
    // ZelLEDSpin6. The pairs must stay those SaveSettings writes.
    const struct {
      const char* Key;
      TZelLEDSpin* Spin;
    } bars[] = {{"Bar1", fOutfitSpec->ZelLEDSpin1},
                {"Bar5", fOutfitSpec->ZelLEDSpin55},
                {"Bar6", fOutfitSpec->ZelLEDSpin5},
                {"Bar7", fOutfitSpec->ZelLEDSpin6}};
    for (const auto& bar : bars)
      if (ReadProjectInteger(ini, "Bars", bar.Key, v)) bar.Spin->SetValue(v);
  }
  // A stored number outside the range from cmWindow to cmThread gives the component's present
  // mode, so no such number is cast to the enumeration.
  auto callBackMode = [](int Value, TZelCBMode Current) {
    return Value >= cmWindow && Value <= cmThread ? TZelCBMode(Value) : Current;
  };
  // Each device is closed before its number and mode change, and this method does not open it
  // again; FormShow starts the input itself.
  ZelWaveOut1->Close();
  ZelWaveOut1->SetDeviceID(ReadRegInteger("DeviceID out", ZelWaveOut1->GetDeviceID()));
  ZelWaveOut1->SetCallBackMode(
      callBackMode(ReadRegInteger("CBMode out", ZelWaveOut1->GetCallBackMode()), ZelWaveOut1->GetCallBackMode()));
  CloseInput();
  ZelWaveIn1->SetDeviceID(ReadRegInteger("DeviceID in", ZelWaveIn1->GetDeviceID()));
  ZelWaveIn1->SetCallBackMode(
      callBackMode(ReadRegInteger("CBMode in", ZelWaveIn1->GetCallBackMode()), ZelWaveIn1->GetCallBackMode()));
  // The recorder takes the number the input ended up with, not the one in the registry, so both
  // use the same device even if the input did not take the stored one.
  wavRecorder->SetDeviceID(ZelWaveIn1->GetDeviceID());
}

void TFrmMain::SaveProject1Click(TObject*) {
  const std::string folder = ProgramFolder() + ProjectFolderName;
  if (!DirectoryExists(folder)) CreateDir(folder);
  SetCurrentDir(folder);
  SaveDialog1->SetFilter("Spectrum Halvion Projects |*.prj");
  SaveDialog1->SetDefaultExt("prj");
  SaveDialog1->SetTitle("Save Spectrum Halvion Project File Data");
  SaveDialog1->SetOptions(SaveDialog1->GetOptions() + TOpenOptions{ofOverwritePrompt});
  if (SaveDialog1->Execute()) SaveSettings(SaveDialog1->GetFileName());
}

void TFrmMain::LoadPrject1Click(TObject*) {
  const std::string folder = ProgramFolder() + ProjectFolderName;
  if (!DirectoryExists(folder)) CreateDir(folder);
  SetCurrentDir(folder);
  OpenDialog1->SetFilter("Spectrum Halvion Projects |*.prj");
  OpenDialog1->SetDefaultExt("prj");
  OpenDialog1->SetTitle("Load Spectrum Halvion Project File Data");
  if (OpenDialog1->Execute()) LoadSettings(OpenDialog1->GetFileName());
}

void TFrmMain::SaveasDefault1Click(TObject*) {
  SaveSettings(DefaultProjectFile());
  // SaveSettings throws when the file cannot be written, so this message appears only after a
  // successful save.
  ShowMessage("All settings are saved as default!");
}

// ---- DTMF scan ----------------------------------------------------------------------

// What the scan's worker hands to the main thread: the symbols appended since the last
// hand-over and the latest progress. The main thread takes them in order, and the end
// of a scan takes what is still pending before it reads the label.
struct TScanHandOver {
  // Guards the fields below. The object is held through a shared pointer, also by the calls queued
  // for the main thread, so it can outlive the window.
  std::mutex Lock;
  TFrmMain* Owner = nullptr;  // none once the window goes
  std::string Text;
  // -1 means that no new progress is waiting; a real value is a percentage.
  int32_t Progress = -1;
  // Set when a call to the main thread is queued and cleared when the hand-over is emptied; while
  // it is set, the worker queues no further call.
  bool Queued = false;
};

// Bare names, looked up in the demo folder that RunDecodeDemo makes current. The menu entries pick
// them by index, so the order matters.
const char* const TFrmMain::DemoFiles[4] = {"dtmfverygood.wav", "dtmffast50ms.wav", "dtmfbad_normalized.wav",
                                            "dtmfgood.wav"};

void TFrmMain::BindScanComponents() {
  WavePlayer = Find<TZelWaveFile>(this, "WavePlayer");
  Gauge = Find<TZelGauge>(this, "Gauge");
  ed_result = Find<TEdit>(this, "ed_result");
  labTriggerStart = Find<TLabel>(this, "labTriggerStart");
  for (int k = 0; k < 16; ++k) DtmfSymbols[k] = TDtmfDecoder::StandardSymbols[k];
  FScanHandOver = std::make_shared<TScanHandOver>();
  FScanHandOver->Owner = this;
  // Both functions run on whichever thread steps the decoder, and they read the bins of the buffer
  // the detector analysed last.
  Decoder = std::make_unique<TDtmfDecoder>([this](int32_t Bin) { return ZelPeakDetect1->GetPeak(Bin); },
                                           [this](int32_t Hz) { return ZelPeakDetect1->FrequencyToBin(float(Hz)); });
  // On the worker thread, or on the main thread at a scan's end.
  Decoder->OnSymbol = [this](int Index) {
    std::lock_guard<std::mutex> guard(FScanHandOver->Lock);
    FScanHandOver->Text += DtmfSymbols[Index];
  };
  if (auto* button = Find<TControl>(this, "btnLoad")) button->OnClick = [this](TObject* S) { btnLoadClick(S); };
  if (labTriggerStart) labTriggerStart->OnClick = [this](TObject* S) { labTriggerStartClick(S); };
  if (Trigger) {
    Trigger->OnBufferFilled = [this](TObject* S, PWaveHdr H) { TriggerBufferReady(S, H); };
    Trigger->OnStop = [this](TObject* S) { TriggerStop(S); };
  }
  auto menu = [this](const char* Name, std::function<void()> Click) {
    if (auto* item = Find<TMenuItem>(this, Name)) {
      // The click is copied into the handler, because the parameter is gone when this helper
      // returns. An item missing from the form is passed over.
      item->OnClick = [Click](TObject*) { Click(); };
      item->SetEnabled(true);
    }
  };
  menu("Verygoodfile1", [this] { RunDecodeDemo(DemoFiles[0], 4096); });
  menu("Fastfile50ms1", [this] { RunDecodeDemo(DemoFiles[1], 2048); });
  menu("Badfile1", [this] { RunDecodeDemo(DemoFiles[2], 4096); });
  menu("Verybadfile1", [this] { RunDecodeDemo(DemoFiles[3], 4096); });
  menu("DTMFSettings1", [this] { DTMFSettings1Click(this); });
  menu("N2", [this] { N2Click(this); });
  menu("DTMFnormalize1", [] {
    if (fCon) fCon->Show();
  });
  menu("Normalizewavefiles1", [] {
    if (fNormalize) fNormalize->Show();
  });
}

void TFrmMain::EndScanHandOver() {
  if (FScanHandOver) {
    std::lock_guard<std::mutex> guard(FScanHandOver->Lock);
    // A queued call reads Owner under the same lock and does nothing when it finds none. If Loaded
    // never ran, there is no hand-over, hence the test above.
    FScanHandOver->Owner = nullptr;
  }
  delete OpenMp3;
  OpenMp3 = nullptr;
}

void TFrmMain::ScanFormShow() {
  for (int k = 0; k < 16; ++k) DtmfSymbols[k] = TDtmfDecoder::StandardSymbols[k];
  // The frequencies the frequencies window shows, its stored custom ones included.
  if (fDtmf) {
    fDtmf->LoadStored();
    ApplyDtmfFrequencies();
  } else {
    std::copy(std::begin(TDtmfDecoder::StandardFrequencies), std::end(TDtmfDecoder::StandardFrequencies),
              DtmfFrequencies);
  }
}

void TFrmMain::ApplyDtmfFrequencies() {
  if (!fDtmf) return;
  // A copy: a scan takes it over at its start, so changes made in the window reach the next scan
  // and not the one under way.
  for (int i = 0; i < 8; ++i) DtmfFrequencies[i] = fDtmf->Frequency(i);
}

void TFrmMain::DTMFSettings1Click(TObject*) {
  if (!fDtmf) return;
  fDtmf->ShowModal();
  ApplyDtmfFrequencies();
}

void TFrmMain::N2Click(TObject*) {
  if (f_result) f_result->Show();
}

void TFrmMain::ApplyScanHandOver() {
  std::string text;
  int32_t progress;
  {
    std::lock_guard<std::mutex> guard(FScanHandOver->Lock);
    // The swap takes the pending text and leaves an empty one in a single step. The controls are
    // touched after the lock is released, so the worker need not wait for them to repaint.
    text.swap(FScanHandOver->Text);
    progress = FScanHandOver->Progress;
    FScanHandOver->Progress = -1;
    FScanHandOver->Queued = false;
  }
  if (!text.empty()) labDTMF->SetCaption(labDTMF->GetCaption() + text);
  if (progress >= 0) Gauge->SetProgress(progress);
}

void TFrmMain::btnLoadClick(TObject*) {
  // The running scan ends first: the rewiring below must not race its worker, and the
  // copies about to be written again must not be held open by the player.
  StopScan();
  ZelWaveIn1->Close();
  ZelWaveOut1->Close();
  ZelWaveOut1->SetInput(WavePlayer);
  ZelConnector1->SetInput(ZelWaveOut1);
  labDTMF->SetCaption("");
  // The destructor closes the conversion window on each way out: a cancelled dialog, the normal
  // end or an exception.
  struct TCloseCon {
    ~TCloseCon() {
      if (fCon) fCon->Close();
    }
  } closeCon;
  OpenMp3->SetInitialDir(ReadRegString("InitDir", OpenMp3->GetInitialDir()));
  if (OpenMp3->Execute()) {
    const std::string chosen = OpenMp3->GetFileName();
    OpenMp3->SetInitialDir(ExtractFilePath(chosen));
    WriteReg("InitDir", ExtractFilePath(chosen));
    // The player lets go of its file before the copies are written anew.
    WavePlayer->GetWave()->Clear();
    fCon->Show();
    const std::string acm = fCon->ConvertFile(chosen);
    const std::string norm = fCon->NormalizeFile(acm);
    WavePlayer->GetWave()->SetFileName(norm);
    labTriggerStartClick(this);
    ShowWaveInPlayer();
    if (IsMpegFile(norm)) ShowMessageBox("Please select a Wave File !", "", MB_OK);
    SetCaption("Quenby  - " + ExtractFileName(WavePlayer->GetWave()->GetFileName()));
    TrackBar->SetPosition(0);
  }
}

void TFrmMain::labTriggerStartClick(TObject*) {
  if (WavePlayer->GetWave()->IsEmpty()) {
    // The load scans the file it loads.
    btnLoadClick(this);
    if (WavePlayer->GetWave()->IsEmpty()) ShowMessageBox("Please select a Wave File !", "", MB_OK);
    // A successful load has already called this method again and started the scan; going on would
    // start it twice.
    return;
  }
  ConnectScan();
  Trigger->Close();
  Trigger->SetBufferSize(0);
  TZelWave* wave = WavePlayer->GetWave();
  const bool cd = wave->GetSampleRate() == 44100;
  // A 44100 Hz, 16-bit stereo file gets 6144, other 44100 Hz files get 2048, and other rates, such
  // as 8000 Hz, get 4096. btnStartClick applies the same rule to the output.
  Trigger->SetBufferSize(cd && wave->GetBitLength() == 16 && wave->GetMode() == mStereo ? 6144 : cd ? 2048 : 4096);
  std::copy(std::begin(DtmfFrequencies), std::end(DtmfFrequencies), Decoder->Frequencies);
  {
    // Leftovers of the last scan must not reach the new result. Queued stays as it is, because a
    // call may still be waiting.
    std::lock_guard<std::mutex> guard(FScanHandOver->Lock);
    FScanHandOver->Text.clear();
    FScanHandOver->Progress = -1;
  }
  // Set before the start, so that a scan ending at once finds the flag to clear. TriggerStop
  // clears it at the end; a failed start has no such end, so the handler below does it.
  ScanRunning = true;
  try {
    Trigger->Start();
  } catch (...) {
    ScanRunning = false;
    throw;
  }
}

void TFrmMain::ConnectScan() {
  StopScan();
  ZelPeakDetect1->SetEnabled(true);
  labDTMF->SetCaption("");
  ZelWaveIn1->Close();
  ZelWaveOut1->Close();
  ZelSpectrum1->SetEnabled(true);
  LEDSpinYScale->SetValue(1);
  ZelSpectrum1->SetFrequencyScale(1);
  WavePlayer->SetOutput(ZelWaveOut1);
  WavePlayer->SetOutput(Trigger);
  // The scan's buffers go from the player through the trigger to the peak detector, whose bins the
  // decoder reads. The detector's output is cut, so they go no further along that link.
  Trigger->SetOutput(ZelPeakDetect1);
  ZelPeakDetect1->SetOutput(nullptr);
}

void TFrmMain::TriggerBufferReady(TObject*, TZelBufferHeader*) {
  // This runs on the worker thread, so no control is touched here; symbols and progress travel
  // through the hand-over.
  Decoder->Step();
  TZelWave* wave = WavePlayer->GetWave();
  const int64_t size = wave->GetDataSize();
  // Multiplied in 64 bits: 30000000 * 100 would not fit into 32. A position of 1500000 in 6000000
  // bytes gives 25, and an empty wave gives 0 without dividing.
  const int32_t progress = size > 0 ? int32_t(double(int64_t(wave->GetPosition()) * 100) / double(size)) : 0;
  // The queued call holds this pointer and not the window, which may be gone when the call runs.
  std::shared_ptr<TScanHandOver> handOver = FScanHandOver;
  {
    std::lock_guard<std::mutex> guard(handOver->Lock);
    handOver->Progress = progress;
    // The waiting call will read the newest progress and the symbols added so far, so a second one
    // is not needed.
    if (handOver->Queued) return;
    handOver->Queued = true;
  }
  QueueOnMainThread([handOver] {
    TFrmMain* owner;
    {
      std::lock_guard<std::mutex> guard(handOver->Lock);
      // The lock ends with this block, before ApplyScanHandOver takes it again: a std::mutex must
      // not be locked twice by the same thread.
      owner = handOver->Owner;
    }
    if (owner) owner->ApplyScanHandOver();
  });
}

void TFrmMain::TriggerStop(TObject*) {
  // The worker is done: the last buffer's bins are scored here, and a tone still
  // sounding at the end is decided.
  Decoder->Finish();
  ApplyScanHandOver();
  ScanRunning = false;
  Gauge->SetProgress(0);
  const std::string result = labDTMF->GetCaption();
  ed_result->SetText(result);
  // Copying to the clipboard below takes the selection, so the whole text is selected here.
  ed_result->SelectAll();
  if (f_result) {
    TStrings* lines = f_result->mem_result->GetLines();
    if (f_result->rg_text->GetItemIndex() == 0) {
      lines->Add(DateTimeToStr(Now()));
      lines->Add("Filename : " + WavePlayer->GetWave()->GetFileName());
      lines->Add("Result : " + result);
      lines->Add("");
    } else {
      lines->Add(result);
    }
    if (cb_result->GetChecked()) f_result->Show();
    if (f_result->cb_clip->GetChecked()) ed_result->CopyToClipboard();
  }
}

void TFrmMain::RunDecodeDemo(const std::string& FileName, int32_t OutputBufferSize) {
  // Errors of the demo end here without a message; the guard object below has closed the
  // conversion window by then.
  try {
    SetCurrentDir(ProgramFolder() + "Decode Demos");
    StopScan();
    ZelWaveOut1->Close();
    LEDSpinYScale->SetValue(1);
    ZelSpectrum1->SetFrequencyScale(1);
    ZelWaveOut1->SetBufferSize(OutputBufferSize);
    WavePlayer->GetWave()->Clear();
    WavePlayer->GetWave()->SetFileName(FileName);
    struct TCloseCon {
      ~TCloseCon() {
        if (fCon) fCon->Close();
      }
    } closeCon;
    fCon->Show();
    ShowWaveInPlayer();
    const std::string acm = fCon->ConvertFile(WavePlayer->GetWave()->GetFileName());
    WavePlayer->GetWave()->Clear();
    const std::string norm = fCon->NormalizeFile(acm);
    WavePlayer->GetWave()->SetFileName(norm);
    // The wait below needs both of its conditions. A scan that ends normally clears ScanRunning in
    // TriggerStop; FormClose takes that handler away, so after it only the trigger's state can end
    // the loop.
    labTriggerStartClick(this);
    // Until the scan has ended, however long the file; closing the window ends it too.
    while (ScanRunning && (Trigger->GetState() & (tsStarted | tsPaused | tsClosePending))) Delay(20, true);
    fCon->Close();
    // The user hears and sees what was decoded, unless the window closed meanwhile.
    if (GetVisible()) btnStartClick(this);
  } catch (...) {}
}

// ---- Frozen spectra, slots and background ----------------------------------------------

void TFrmMain::RegisterSlotHandlers() {
  RegisterMethod<TNotifyEvent>("StoreFreeed1Click", [this](TObject* S) { StoreFreeed1Click(S); });
  RegisterMethod<TNotifyEvent>("StoreFreezedSpectrum21Click", [this](TObject* S) { StoreFreezedSpectrum21Click(S); });
  RegisterMethod<TNotifyEvent>("StoreFreezedSpectrum31Click", [this](TObject* S) { StoreFreezedSpectrum31Click(S); });
  RegisterMethod<TNotifyEvent>("StoreFreezedSpectrum41Click", [this](TObject* S) { StoreFreezedSpectrum41Click(S); });
  RegisterMethod<TNotifyEvent>("LoadfreezedSpectrum11Click", [this](TObject* S) { LoadfreezedSpectrum11Click(S); });
  RegisterMethod<TNotifyEvent>("LoadfreezedSpectrum12Click", [this](TObject* S) { LoadfreezedSpectrum12Click(S); });
  RegisterMethod<TNotifyEvent>("LoadfreezedSpectrum13Click", [this](TObject* S) { LoadfreezedSpectrum13Click(S); });
  RegisterMethod<TNotifyEvent>("LoadfreezedSpectrum41Click", [this](TObject* S) { LoadfreezedSpectrum41Click(S); });
  RegisterMethod<TNotifyEvent>("HalvionEditor1Click", [](TObject*) {
    if (FrmSavBin) FrmSavBin->Show();
  });
  RegisterMethod<TNotifyEvent>("LoadfreezedBackground1Click", [](TObject*) {
    if (fSpecBack) fSpecBack->LoadBackground();
  });
  RegisterMethod<TNotifyEvent>("ClearfreezedBackground1Click",
                               [this](TObject*) { ZelSpectrum1->SetUseBackGroundDIB(false); });
}

std::string TFrmMain::PeakDataFolder() { return ProgramFolder() + PeakDataFolderName; }

std::string TFrmMain::WorkingValueFile() { return PeakDataFolder() + "\\default.sav"; }

// N counts from 1 to 4. The values are written to the working file before the dialog opens, so
// what is stored is the spectrum at the click, and then that file is moved to the chosen name.
// Cancelling leaves the slot as it was and the working file in place.
void TFrmMain::StoreSlot(int N) {
  const std::string working = WorkingValueFile();
  Screen->SetCursor(crHourGlass);
  try {
    ZelSpectrum1->SaveValuesToFile(working);
  } catch (...) {
    Screen->SetCursor(crDefault);
    throw;
  }
  Screen->SetCursor(crDefault);
  SetCurrentDir(PeakDataFolder());
  SaveDialog1->SetDefaultExt("sav");
  SaveDialog1->SetFilter("Spectrum Halvion Peak Data |*.sav");
  SaveDialog1->SetTitle("Save Spectrum Halvion Peak Data");
  SaveDialog1->SetOptions(SaveDialog1->GetOptions() + TOpenOptions{ofOverwritePrompt});
  if (!SaveDialog1->Execute()) return;
  const std::string name = SaveDialog1->GetFileName();
  // From the working file's own folder, whatever folder the dialog left current, and
  // over a file the user agreed to replace.
  if (!SameText(name, working) &&
      !MoveFileExA(working.c_str(), name.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_COPY_ALLOWED)) {
    // Read at once, since a later call may overwrite the thread's last error.
    const DWORD error = GetLastError();
    ShowMessageBox("The spectrum could not be stored as \"" + name + "\":\r" + SysErrorMessage(error),
                   Application->GetTitle(), MB_OK | MB_ICONERROR);
    return;
  }
  // Reached only after the move, or when the user chose the working file itself. FormClose puts
  // the name into the registry.
  SlotFiles[N - 1] = name;
}

// N counts from 1 to 4. The outcome hangs on one flag: live means that the input is started again,
// either because the slot is empty or because its file could not be loaded. After a successful
// load the input stays closed and the spectrum disabled, so that incoming audio does not replace
// the frozen values.
void TFrmMain::LoadSlot(int N) {
  Screen->SetCursor(crHourGlass);
  CloseInput();
  ZelSpectrum1->SetEnabled(true);
  const std::string& file = SlotFiles[N - 1];
  bool live = file.empty();
  if (live) {
    if (FrmSavBin) FrmSavBin->Show();
  } else {
    ZelSpectrum1->SetEnabled(false);
    try {
      LoadSpectrumValues(ZelSpectrum1, file);
      ZelSpectrum1->Invalidate();
    } catch (const Exception& e) {
      Screen->SetCursor(crDefault);
      ShowMessageBox("The frozen spectrum \"" + file + "\" cannot be loaded:\r" + e.Message, Application->GetTitle(),
                     MB_OK | MB_ICONERROR);
      live = true;
    }
  }
  if (live) {
    ZelSpectrum1->SetEnabled(true);
    try {
      ZelWaveIn1->Start();
    } catch (...) {
      Screen->SetCursor(crDefault);
      throw;
    }
  }
  Screen->SetCursor(crDefault);
}

// ---- Device preferences and printing ---------------------------------------------------

void TFrmMain::RegisterPreferenceHandlers() {
  RegisterMethod<TNotifyEvent>("InputDevice1Click", [this](TObject* S) { InputDevice1Click(S); });
  RegisterMethod<TNotifyEvent>("OutputDevice1Click", [this](TObject* S) { OutputDevice1Click(S); });
  RegisterMethod<TNotifyEvent>("PrintSpectrumSetup1Click", [this](TObject* S) { PrintSpectrumSetup1Click(S); });
  RegisterMethod<TNotifyEvent>("PrinterSetup1Click", [this](TObject* S) { PrinterSetup1Click(S); });
}

void TFrmMain::InputDevice1Click(TObject*) {
  ZelWaveIn1->Close();
  ZelWaveOut1->Close();
  if (fDrvIn) fDrvIn->ShowModal();
  WriteDeviceID("DeviceID in", ZelWaveIn1->GetDeviceID());
  WriteReg("CBMode in", uint8_t(ZelWaveIn1->GetCallBackMode()));
  ZelWaveIn1->Start();
}

void TFrmMain::OutputDevice1Click(TObject*) {
  // The preferences window works on the output component itself, so the devices are closed first
  // and the choice is read back from the component afterwards. Neither device is started again
  // here.
  ZelWaveIn1->Close();
  ZelWaveOut1->Close();
  if (fDrvOut) fDrvOut->ShowModal();
  WriteDeviceID("DeviceID out", ZelWaveOut1->GetDeviceID());
  WriteReg("CBMode out", uint8_t(ZelWaveOut1->GetCallBackMode()));
}

void TFrmMain::PrintSpectrumSetup1Click(TObject*) {
  if (fSetupPrint) fSetupPrint->ShowModal();
}

void TFrmMain::PrinterSetup1Click(TObject*) {
  if (auto* dialog = Find<TPrinterSetupDialog>(this, "PrinterSetupDialog1")) dialog->Execute();
}

// ---- Routings, transport, generator and top bar ------------------------------------------

const char* const TFrmMain::LoopOrderMessage = "The loop's start time must lie before its end time.";

namespace {
const char* const SelectWaveMessage = "Please select a Wave File !";
}

void TFrmMain::BindTransportComponents() {
  ZelGenerator1 = Find<TZelGenerator>(this, "ZelGenerator1");
  ZelOscope1 = Find<TZelOscope>(this, "ZelOscope1");
  WaveTimer = Find<TTimer>(this, "WaveTimer");
  TimerOver = Find<TTimer>(this, "TimerOver");
  btnStart = Find<TZelBitmapButton>(this, "btnStart");
  btnPause = Find<TZelBitmapButton>(this, "btnPause");
  btnStop = Find<TZelBitmapButton>(this, "btnStop");
  bntRec = Find<TZelBitmapButton>(this, "bntRec");
  bntloop1 = Find<TZelBitmapButton>(this, "bntloop1");
  ZelBitmapButton3 = Find<TZelBitmapButton>(this, "ZelBitmapButton3");
  ZelBitmapButton4 = Find<TZelBitmapButton>(this, "ZelBitmapButton4");
  TrackBar = Find<TZelSlider>(this, "TrackBar");
  edts1 = Find<TZelNumberEdit>(this, "edts1");
  edte1 = Find<TZelNumberEdit>(this, "edte1");
  Label10 = Find<TLabel>(this, "Label10");
  labLeft = Find<TLabel>(this, "labLeft");
  LabFile = Find<TLabel>(this, "LabFile");
  labRec = Find<TLabel>(this, "labRec");
  labDB = Find<TLabel>(this, "labDB");
  Label17 = Find<TLabel>(this, "Label17");
  Label18 = Find<TLabel>(this, "Label18");
  overl = Find<TLabel>(this, "overl");
  overr = Find<TLabel>(this, "overr");
  ZelLEDPanel6 = Find<TZelLEDPanel>(this, "ZelLEDPanel6");
  ZelLEDPanel7 = Find<TZelLEDPanel>(this, "ZelLEDPanel7");
  ZelLEDPanel1 = Find<TZelLEDPanel>(this, "ZelLEDPanel1");
  ZelLEDMode2 = Find<TZelLEDMode>(this, "ZelLEDMode2");
  LEDLeft = Find<TZelLED>(this, "LEDLeft");
  LEDRight = Find<TZelLED>(this, "LEDRight");
  LEDWave1 = Find<TZelLEDLABEL>(this, "LEDWave1");
}

void TFrmMain::RegisterTransportHandlers() {
  RegisterMethod<TKeyPressEvent>("FormKeyPress", [this](TObject* S, char& K) { FormKeyPress(S, K); });
  RegisterMethod<TNotifyEvent>("btnStartClick", [this](TObject* S) { btnStartClick(S); });
  RegisterMethod<TNotifyEvent>("btnPauseClick", [this](TObject* S) { btnPauseClick(S); });
  RegisterMethod<TNotifyEvent>("btnStopClick", [this](TObject* S) { btnStopClick(S); });
  RegisterMethod<TNotifyEvent>("bntloopClick", [this](TObject* S) { bntloopClick(S); });
  RegisterMethod<TNotifyEvent>("bntRecClick", [this](TObject* S) { bntRecClick(S); });
  RegisterMethod<TNotifyEvent>("ZelBitmapButton3Click", [this](TObject*) {
    // A tenth of the data each way: with 1000000 bytes the two buttons move by 100000. Seek keeps
    // the target inside the file.
    Seek(WavePlayer->GetWave()->GetDataSize() / 10);
  });
  RegisterMethod<TNotifyEvent>("ZelBitmapButton4Click", [this](TObject*) {
    Seek(-(WavePlayer->GetWave()->GetDataSize() / 10));
  });
  // Dragging the slider moves only the texts; the timer stops following the file.
  RegisterMethod<TNotifyEvent>("TrackBarTrack", [this](TObject*) { PositionTracking = true; });
  RegisterMethod<TNotifyEvent>("TrackBarTrackEnd", [this](TObject*) {
    PositionTracking = false;
    WaveTimer->SetEnabled(false);
  });
  RegisterMethod<TNotifyEvent>("TrackBarChange", [this](TObject*) {
    const int position = TrackBar->GetPosition();
    Label10->SetCaption(TimeToString(position));
    labLeft->SetCaption(TimeToString(std::max(0, WavePlayer->GetWave()->GetDataSize() - position)));
  });
  RegisterMethod<TNotifyEvent>("WaveTimerTimer", [this](TObject* S) { WaveTimerTimer(S); });
  // The output's events show in the buttons.
  RegisterMethod<TNotifyEvent>("ZelWaveOut1Start", [this](TObject*) { btnStart->SetDown(true); });
  RegisterMethod<TNotifyEvent>("ZelWaveOut1Pause", [this](TObject*) {
    btnStart->SetDown(true);
    btnPause->SetDown(true);
  });
  RegisterMethod<TNotifyEvent>("ZelWaveOut1Restart", [this](TObject*) { btnPause->SetDown(false); });
  RegisterMethod<TNotifyEvent>("ZelWaveOut1Stop", [this](TObject*) {
    btnStart->SetDown(false);
    WavePlayer->GetWave()->SetPosition(0);
  });

  // The generator panel.
  RegisterMethod<TNotifyEvent>("Frequ1Click", [this](TObject* S) { Frequ1Click(S); });
  RegisterMethod<TNotifyEvent>("labStartClick", [this](TObject*) { GeneratorStart(); });
  RegisterMethod<TNotifyEvent>("labStopClick", [this](TObject*) { GeneratorStop(); });
  RegisterMethod<TNotifyEvent>("ZelSpinButton5Change", [this](TObject*) {
    const bool noise = ZelSpinButton5->GetValue() == 1;
    LEDWave1->SetCaption(noise ? "WHITE NOISE" : "SINE");
    ZelGenerator1->SetWaveForm(noise ? wfNoise : wfSine);
  });
  // The tone follows what the frequency spin shows.
  RegisterMethod<TNotifyEvent>("SpinFreq1Change",
                               [this](TObject*) { ZelGenerator1->SetFrequency(SpinFreq1->GetValue()); });
  RegisterMethod<TNotifyEvent>("ZelLEDSpin18Change", [this](TObject*) {
    const int value = ZelLEDSpin18->GetValue();
    ZelGenerator1->SetAmplitude(value);
    labDB->SetCaption(DBToStringInt(value, TZelGenerator::UnityAmplitude, 0) + " db");
    // A peak measured at the old amplitude would otherwise stand until a louder one came.
    ResetPeakTexts();
  });
  RegisterMethod<TNotifyEvent>("RadioGroup2Click", [this](TObject*) {
    static const int steps[] = {1, 10, 100, 1000};
    const int index = RadioGroup2->GetItemIndex();
    if (index < 0 || index > 3) return;
    SpinFreq1->SetIncrement(steps[index]);
    ZelLEDSpin18->SetIncrement(steps[index]);
  });
  // The time base: the tone is generated at half the rate for the wider view. Only a
  // running tone is restarted; a project file that selects the view starts nothing.
  RegisterMethod<TNotifyEvent>("rgUSClick", [this](TObject*) {
    // Determined before the output is closed, because closing changes the state it looks at.
    const bool playing = ZelWaveOut1->GetInput() == ZelGenerator1 && (ZelWaveOut1->GetState() & dsStarted);
    if (playing) ZelWaveOut1->Close();
    ZelGenerator1->SetSampleRate(rgUS->GetItemIndex() == 1 ? 22050 : 44100);
    if (playing) Guarded([this] { ZelWaveOut1->Start(); });
  });

  // The top bar.
  RegisterMethod<TNotifyEvent>("ZelConnector1Trigger", [this](TObject* S) { ZelConnector1Trigger(S); });
  RegisterMethod<TNotifyEvent>("ZelLevel1Overflow", [this](TObject*) { Overflow(true); });
  RegisterMethod<TNotifyEvent>("ZelLevel2Overflow", [this](TObject*) { Overflow(false); });
  RegisterMethod<TNotifyEvent>("TimerOverTimer", [this](TObject* S) { TimerOverTimer(S); });
  RegisterMethod<TNotifyEvent>("Label17Click", [this](TObject*) { ResetPeakTexts(); });
  RegisterMethod<TNotifyEvent>("LEDLeftClick", [this](TObject*) { ClearOverload(); });
}

// A close asked for while the input's thread handles a buffer completes when that
// handling ends; the links must not change, nor the input start again, before.
void TFrmMain::CloseInput() {
  // Waits like StopScan, up to five seconds, but runs only calls synchronised to the main thread
  // and no window messages, so clicks do not start another handler meanwhile.
  ZelWaveIn1->Close();
  const DWORD until = GetTickCount() + 5000;
  while (!(ZelWaveIn1->GetState() & dsClosed) && int(until - GetTickCount()) > 0) CheckSynchronize(10);
}

void TFrmMain::StopInput() {
  // Waits for the end of dsStarted and not for dsClosed: the device stays open, which bntRecClick
  // needs.
  ZelWaveIn1->Stop();
  const DWORD until = GetTickCount() + 5000;
  while ((ZelWaveIn1->GetState() & dsStarted) && int(until - GetTickCount()) > 0) {
    Application->ProcessMessages();
    CheckSynchronize(1);
  }
}

void TFrmMain::FormKeyPress(TObject*, char& Key) {
  if (Key != ' ') return;
  StopScan();
  // The space bar switches the live input: a closed one is routed to the display and started, an
  // open one is closed. Other keys have returned above and leave a running scan alone.
  if (ZelWaveIn1->GetState() & dsClosed) {
    ZelWaveOut1->Close();
    ZelConnector1->SetInput(ZelWaveIn1);
    ZelSpectrum1->SetEnabled(true);
    ZelWaveIn1->Start();
  } else {
    CloseInput();
  }
}

void TFrmMain::ConnectPlayback() {
  StopScan();
  ZelPeakDetect1->SetEnabled(true);
  CloseInput();
  ZelWaveOut1->Close();
  ZelSpectrum1->SetEnabled(true);
  LEDSpinYScale->SetValue(1);
  ZelSpectrum1->SetFrequencyScale(1);
  // The file goes through the output and the peak detector to the first connector, so the displays
  // follow what is being played. ConnectScan builds a different chain, so neither method can count
  // on the links the other left.
  ZelWaveOut1->SetInput(WavePlayer);
  ZelWaveOut1->SetOutput(ZelPeakDetect1);
  ZelConnector1->SetInput(ZelPeakDetect1);
}

void TFrmMain::ShowWaveInPlayer() {
  TZelWave* wave = WavePlayer->GetWave();
  TrackBar->SetEnabled(!wave->IsEmpty());
  if (!wave->IsEmpty()) TrackBar->SetMaxValue(wave->GetDataSize());
  labLeft->SetCaption(TimeToString(std::max(0, wave->GetDataSize())));
  ZelLEDPanel7->SetValue(wave->GetBitLength());
  ZelLEDPanel6->SetValue(wave->GetSampleRate());
  ZelLEDMode2->SetMode(wave->GetMode());
  // In whole kilobytes: 1048576 bytes give 1024 and 1000 bytes give 0. A negative size counts as
  // 0.
  ZelLEDPanel1->SetValue(int(std::max<int64_t>(0, FileSizeOf(wave->GetFileName())) / 1024));
  LabFile->SetCaption(ExtractFileName(wave->GetFileName()));
}

void TFrmMain::btnStartClick(TObject*) {
  StopScan();
  TZelWave* wave = WavePlayer->GetWave();
  if (wave->IsEmpty()) {
    ShowMessage(SelectWaveMessage);
    return;
  }
  // A paused playback goes on where it stopped: closing the output would drop the
  // buffers that hold that place.
  if (PlayPaused && (ZelWaveOut1->GetState() & dsPaused) && ZelWaveOut1->GetInput() == WavePlayer) {
    WaveTimer->SetEnabled(true);
    ZelWaveOut1->Restart();
    PlayPaused = false;
    return;
  }
  ZelWaveOut1->Close();
  ConnectPlayback();
  ZelWaveOut1->SetBufferSize(0);
  const bool cd = wave->GetSampleRate() == 44100;
  ZelWaveOut1->SetBufferSize(cd && wave->GetBitLength() == 16 && wave->GetMode() == mStereo ? 6144 : cd ? 2048 : 4096);
  // Needs the buffer size just set, so it cannot move above those lines.
  FitSpectrumToOutput();
  WaveTimer->SetEnabled(true);
  Guarded([this] { ZelWaveOut1->Start(); });
  PlayPaused = false;
}

void TFrmMain::FitSpectrumToOutput() {
  TZelWave* wave = WavePlayer->GetWave();
  const int32_t frameBytes = (wave->GetBitLength() > 8 ? 2 : 1) * (wave->GetMode() == mMono ? 1 : 2);
  // Halved until one block fits into a buffer: 16-bit stereo has 4 bytes a frame, so 2048 points
  // need 8192 bytes, too many for 6144, and 1024 points need 4096. The length only shrinks here,
  // and halving stops at 64.
  int32_t length = ZelSpectrum1->GetFFTLength();
  while (length > 64 && length * frameBytes > ZelWaveOut1->GetBufferSize()) length /= 2;
  ZelSpectrum1->SetFFTLength(length);
}

void TFrmMain::btnPauseClick(TObject*) {
  ZelWaveOut1->Pause();
  // Set even if the output did not pause, so btnStartClick checks the output's state as well
  // before it resumes.
  PlayPaused = true;
}

void TFrmMain::btnStopClick(TObject*) {
  StopScan();
  if (wavRecorder->GetState() & dsStarted) {
    // Stopping a recording turns it into the player's file. The player takes the name before the
    // recorder's is cleared, and the cleared name makes the next record click ask for a file
    // again.
    wavRecorder->Stop();
    ZelWaveOut1->SetInput(WavePlayer);
    ZelConnector1->SetInput(ZelWaveOut1);
    WavePlayer->GetWave()->SetFileName(wavRecorder->GetWave()->GetFileName());
    ShowWaveInPlayer();
    wavRecorder->GetWave()->SetFileName("");
    labRec->SetCaption("");
    bntRec->SetDown(false);
  }
  ZelWaveOut1->Close();
  TrackBar->SetPosition(std::max(0, WavePlayer->GetWave()->GetPosition()));
  PlayPaused = false;
  LoopPlaying = false;
  bntloop1->SetDown(false);
  btnStart->SetDown(false);
  btnPause->SetDown(false);
  WaveTimer->SetEnabled(false);
}

void TFrmMain::Seek(int Delta) {
  StopScan();
  TZelWave* wave = WavePlayer->GetWave();
  if (wave->IsEmpty()) return;
  // Taken before the pause below changes it; a playback that was already paused stays paused at
  // the new place.
  const uint8_t state = ZelWaveOut1->GetState();
  const bool running = (state & (dsStarted | dsPaused)) && ZelWaveOut1->GetInput() == WavePlayer;
  const bool paused = (state & dsPaused) != 0;
  // At 950000 of 1000000 bytes, a step of 100000 aims at 1050000 and is cut to 1000000.
  const int target = std::clamp(wave->GetPosition() + Delta, 0, wave->GetDataSize());
  if (running) {
    // The file is moved while the output is paused, and the reset drops the buffers filled from
    // the old place; otherwise they would still be heard after the jump.
    if (!paused) ZelWaveOut1->Pause();
    wave->SetPosition(target);
    ZelWaveOut1->Reset();
    if (!paused && (ZelWaveOut1->GetState() & dsPaused)) ZelWaveOut1->Restart();
  } else {
    wave->SetPosition(target);
  }
  TrackBar->SetPosition(std::max(0, wave->GetPosition()));
}

void TFrmMain::bntloopClick(TObject* Sender) {
  // Only the loop button itself gets through, whatever else is wired to this handler.
  if (Sender != bntloop1) return;
  StopScan();
  WaveTimer->SetEnabled(false);
  ZelWaveOut1->Stop();
  LoopPlaying = false;
  TZelWave* wave = WavePlayer->GetWave();
  if (wave->GetFileName().empty()) {
    ShowMessage(SelectWaveMessage);
    return;
  }
  // Equal values are refused too, since the loop would have no length. Both are compared with the
  // file position elsewhere, so they count in the same unit as that position.
  if (edts1->GetValue() >= edte1->GetValue()) {
    bntloop1->SetDown(false);
    ShowMessage(LoopOrderMessage);
    return;
  }
  // The loop plays the file through the displays, whatever was routed before.
  if (ZelWaveOut1->GetInput() != WavePlayer || ZelConnector1->GetInput() != ZelPeakDetect1) ConnectPlayback();
  FitSpectrumToOutput();
  wave->SetPosition(edts1->GetValue());
  LoopPlaying = true;
  bntloop1->SetDown(true);
  Guarded([this] { ZelWaveOut1->Start(); });
  WaveTimer->SetEnabled(true);
}

void TFrmMain::WaveTimerTimer(TObject*) {
  TZelWave* wave = WavePlayer->GetWave();
  if (!PositionTracking) TrackBar->SetPosition(std::max(0, wave->GetPosition()));
  if (wavRecorder->GetState() & dsStarted) Label10->SetCaption(TimeToString(wavRecorder->GetPosition()));
  // The end is noticed at a timer tick, so playback can run a little past it. The limits are read
  // anew, because the user can edit them while the loop plays.
  if (LoopPlaying && wave->GetPosition() >= edte1->GetValue()) {
    ZelWaveOut1->Pause();
    if (edts1->GetValue() < edte1->GetValue()) {
      wave->SetPosition(edts1->GetValue());
      ZelWaveOut1->Reset();
      ZelWaveOut1->Restart();
    } else {
      // The timer goes off before the message, which would otherwise meet the next tick while it
      // is open. The output stays paused.
      WaveTimer->SetEnabled(false);
      ShowMessage(LoopOrderMessage);
    }
  }
}

void TFrmMain::bntRecClick(TObject*) {
  StopScan();
  // Works in two clicks: without a target name it asks for one and returns, and the next click,
  // finding the name, records. btnStopClick and a failed start clear the name again.
  TZelWave* target = wavRecorder->GetWave();
  if (!target->GetFileName().empty()) {
    // The live input is stopped but stays open until the recording runs: a capture
    // opened just after the last one closed may stay silent for a second or two, which
    // the recording would lose. A target that cannot be written brings the live
    // analysis back and is asked for again at the next click.
    const bool live = (ZelWaveIn1->GetState() & dsStarted) != 0;
    StopInput();
    // The common way back when recording fails: the name is cleared, the connector returns to the
    // live input, and that input starts only if it ran before.
    auto giveUp = [&] {
      target->SetFileName("");
      ZelConnector1->SetInput(ZelWaveIn1);
      if (live) Guarded([this] { ZelWaveIn1->Start(); });
    };
    wavRecorder->SetOutput(ZelConnector1);
    try {
      try {
        wavRecorder->StartRecording();
      } catch (...) {
        // A device that takes one input at a time: the live input goes first.
        if (!live) throw;
        // The second attempt, with the live input's device released. If it fails too, the outer
        // handler gives up.
        CloseInput();
        wavRecorder->StartRecording();
      }
    } catch (...) {
      giveUp();
      throw;
    }
    // The start may also fail without throwing, so the state is checked too.
    if (!(wavRecorder->GetState() & dsStarted)) return giveUp();
    CloseInput();
    WaveTimer->SetEnabled(true);
    ZelSpectrum1->SetFFTLength(1024);
    labRec->SetCaption(ExtractFileName(target->GetFileName()));
    bntRec->SetDown(true);
    return;
  }
  TZelWaveSaveDialog* dialog = recWavDlg;
  if (!dialog) return;
  dialog->SetInitialDir(ReadRegString("Rec InitDir", GetCurrentDir()));
  if (dialog->Execute()) target->SetFileName(dialog->GetFileName());
  // Also runs after a cancelled dialog; the folder is then taken from whatever name the dialog
  // holds, and an empty one is not stored.
  const std::string folder = ExtractFilePath(dialog->GetFileName());
  if (!folder.empty()) {
    dialog->SetInitialDir(folder);
    WriteReg("Rec InitDir", folder);
  }
}

void TFrmMain::Frequ1Click(TObject*) {
  StopScan();
  ShowGeneratorPanel();
  CloseInput();
  ZelWaveOut1->Close();
  ZelConnector1->SetInput(ZelWaveOut1);
}

// Generator -> output -> first connector -> second connector.
void TFrmMain::GeneratorStart() {
  StopScan();
  CloseInput();
  ZelWaveOut1->Close();
  ZelWaveOut1->SetBufferSize(4096);
  ZelSpectrum1->SetFFTLength(2048);
  ResetPeakTexts();
  ZelWaveOut1->SetInput(ZelGenerator1);
  ZelConnector1->SetInput(ZelWaveOut1);
  Guarded([this] { ZelWaveOut1->Start(); });
}

void TFrmMain::GeneratorStop() {
  StopScan();
  ZelWaveOut1->Close();
  ZelSpectrum1->SetFFTLength(1024);
  // The connector points to the live input again, but that input stays closed; the space bar or
  // the input menu starts it.
  ZelConnector1->SetInput(ZelWaveIn1);
}

void TFrmMain::ResetPeakTexts() {
  Label17->SetCaption("-inf");
  Label18->SetCaption("-inf");
  // -99 lies below zero, so the next peak, even a silent one at 0, replaces the text.
  MaxLevelLeft = -99;
  MaxLevelRight = -99;
}

void TFrmMain::ZelConnector1Trigger(TObject*) {
  auto update = [](TZelLevel* Level, int& Max, TLabel* Text) {
    if (Level->LastPeak < Max) return;
    Max = Level->LastPeak;
    // Measured against full scale, 32768: a peak of 16384 is half of it, about 6 dB below. The
    // text is set only when it differs, which spares the label a repaint.
    const std::string text = DBToString(Max, 32768, 0);
    if (Text->GetCaption() != text) Text->SetCaption(text);
  };
  update(ZelLevel1, MaxLevelLeft, Label17);
  update(ZelLevel2, MaxLevelRight, Label18);
}

void TFrmMain::Overflow(bool Left) {
  (Left ? LEDLeft : LEDRight)->SetEnabled(true);
  (Left ? overl : overr)->SetVisible(true);
  // One timer serves both channels, so its tick clears both warnings together.
  TimerOver->SetEnabled(true);
}

void TFrmMain::ClearOverload() {
  LEDLeft->SetEnabled(false);
  LEDRight->SetEnabled(false);
  overl->SetVisible(false);
  overr->SetVisible(false);
}

void TFrmMain::TimerOverTimer(TObject*) {
  ClearOverload();
  // One tick is enough; the next overflow turns the timer on again. The maxima are reset but the
  // texts stay until the next trigger writes new ones.
  TimerOver->SetEnabled(false);
  MaxLevelLeft = -99;
  MaxLevelRight = -99;
}

IMPLEMENT_CLASS(TFrmMain, TForm)

void RegisterUMain() { RegisterClass<TFrmMain>(); }
