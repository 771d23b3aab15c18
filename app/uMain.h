// The main window: the live spectrum with its level bars, the button area with the
// player, generator and analysis panels, the menu, the window's place in the registry
// and the project files that hold the settings of its controls.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "classlib/Dialogs.h"
#include "classlib/ExtCtrls.h"
#include "classlib/Forms.h"
#include "classlib/StdCtrls.h"

class TZelSpectrum;
class TZelLevel;
class TZelConnector;
class TZelPeakDetect;
class TZelWaveIn;
class TZelWaveOut;
class TZelWaveRecorder;
class TZelTrigger;
class TZelLEDSpin;
class TZelSpinButton;
class TZelLEDLABEL;
class TZelWaveOpenDialog;
class TZelGenerator;
class TZelWaveFile;
class TZelBitmapButton;
class TZelSlider;
class TZelLED;
class TZelLEDPanel;
class TZelLEDMode;
class TZelNumberEdit;
class TZelOscope;
class TTimer;
class TZelWaveSaveDialog;
class TZelGauge;
class TDtmfDecoder;
struct TScanHandOver;
struct TZelBufferHeader;

// Where the application keeps its values under the current user's root key.
extern const char* const MainRegistryKey;       // "Tarv-Products\Spectrum Halvion Warden 3.2"
extern const char* const FrequencyRegistryKey;  // "Tarv-Products\Spectrum Halvion Warden"
// The folder names below the program's folder.
extern const char* const ProjectFolderName;   // "Halvion Projects"
extern const char* const PeakDataFolderName;  // "Halvion Peak Data"
extern const char* const DefaultProjectName;  // "Default.prj"
// The maker's addresses opened from the Info menu and the information window.
extern const char* const MakerMailAddress;
extern const char* const MakerWebPage;
extern const char* const HelpFileName;  // "Spectrum Halvion pro.hlp"

class TFrmMain : public TForm {
  DECLARE_CLASS(TFrmMain, TForm)
  explicit TFrmMain(TComponent* AOwner);
  ~TFrmMain() override;

  // The program's folder with its trailing backslash, and the default project file.
  static std::string ProgramFolder();
  static std::string DefaultProjectFile();

  // Writes the project file (nothing for an empty name) and, always, the devices to the
  // registry. A file that cannot be written raises EIniFileException and is left as it
  // was.
  void SaveSettings(const std::string& FileName);
  // Reads the project file into the controls through their properties, so that their
  // change handlers run; a key that is missing or unreadable keeps the control's value.
  // Then re-applies the devices from the registry.
  void LoadSettings(const std::string& FileName);

  // The frozen-spectrum slot files, full paths.
  std::string SlotFiles[4];
  bool PlayPaused = false;
  bool LoopPlaying = false;
  bool PositionTracking = false;

  // Components of the stored form the other windows use.
  TZelSpectrum* ZelSpectrum1 = nullptr;
  TZelLevel *ZelLevel1 = nullptr, *ZelLevel2 = nullptr, *ZelLevel3 = nullptr, *ZelLevel4 = nullptr;
  TZelConnector *ZelConnector1 = nullptr, *conect2 = nullptr, *ZelConnector3 = nullptr;
  TZelPeakDetect* ZelPeakDetect1 = nullptr;
  TZelWaveIn* ZelWaveIn1 = nullptr;
  TZelWaveOut* ZelWaveOut1 = nullptr;
  TZelWaveRecorder* wavRecorder = nullptr;
  TZelTrigger* Trigger = nullptr;
  TZelLEDSpin *LEDSpinYScale = nullptr, *ZelLEDSpin55 = nullptr, *SpinFreq1 = nullptr;
  TZelSpinButton *ZelSpinButton5 = nullptr, *ZelLEDSpin18 = nullptr;
  TRadioGroup *RadioGroup2 = nullptr, *rgUS = nullptr, *rgSample = nullptr, *rgGain = nullptr;
  TCheckBox *cb_result = nullptr, *CheckBox5 = nullptr, *CheckBox6 = nullptr, *CheckBox7 = nullptr;
  TZelLEDLABEL* labDTMF = nullptr;
  TPanel *Pan_func = nullptr, *PanGenerat = nullptr, *PanPlayer = nullptr;
  TControl *PanAna1 = nullptr, *PAnAna2 = nullptr, *PanAna3 = nullptr;
  TSaveDialog* SaveDialog1 = nullptr;
  TOpenDialog* OpenDialog1 = nullptr;

  // The wave dialogs: recording's save dialog (the recorder, normalising and conversion
  // replace its file, so it prompts before overwriting) and the converter's open dialog
  // with its preview.
  TZelWaveSaveDialog* recWavDlg = nullptr;
  TZelWaveOpenDialog* OpenMp3 = nullptr;

  // The handlers the stored form names.
  void FormCreate(TObject* Sender);
  void FormShow(TObject* Sender);
  void FormClose(TObject* Sender, TCloseAction& Action);
  void FormResize(TObject* Sender);
  void SaveProject1Click(TObject* Sender);
  void LoadPrject1Click(TObject* Sender);
  void SaveasDefault1Click(TObject* Sender);
  void LineIn1Click(TObject* Sender);

  // Ends a running scan before anything is rewired: closes the trigger and, while its
  // worker still runs a step, pumps until the close has completed.
  void StopScan();

  // ---- Device preferences and printing
  // Close both devices, let the dialog choose, store the choice in the registry whatever
  // closed the dialog; the input starts again, the output stays closed.
  void InputDevice1Click(TObject* Sender);
  void OutputDevice1Click(TObject* Sender);
  // The print setup window, modal; the printer dialog, whose choice the printer keeps.
  void PrintSpectrumSetup1Click(TObject* Sender);
  void PrinterSetup1Click(TObject* Sender);

  // Panels of the button area: which ones the selectors show.
  void ShowPlayerPanel();
  void ShowGeneratorPanel();
  void ShowAnalysisPanels();

  // ---- DTMF scan: a wave file converted, normalised and scanned for key tones -------
  TZelWaveFile* WavePlayer = nullptr;
  TZelGauge* Gauge = nullptr;
  TEdit* ed_result = nullptr;
  TLabel* labTriggerStart = nullptr;
  // Columns 0-3 and rows 4-7 in Hz, as the decoder uses them.
  int32_t DtmfFrequencies[8] = {1209, 1336, 1477, 1633, 697, 770, 852, 941};
  std::string DtmfSymbols[16];
  // Runs on the trigger's worker thread during a scan.
  std::unique_ptr<TDtmfDecoder> Decoder;
  // From a scan's start to its end (TriggerStop).
  bool ScanRunning = false;

  void btnLoadClick(TObject* Sender);
  void labTriggerStartClick(TObject* Sender);
  void ConnectScan();
  void TriggerBufferReady(TObject* Sender, TZelBufferHeader* LpWaveHdr);
  void TriggerStop(TObject* Sender);
  void ApplyDtmfFrequencies();
  void DTMFSettings1Click(TObject* Sender);
  void N2Click(TObject* Sender);
  // A file of "Decode Demos" scanned as a loaded one, the output's buffer size set.
  void RunDecodeDemo(const std::string& FileName, int32_t OutputBufferSize);
  // The names of the four demonstration files.
  static const char* const DemoFiles[4];

  // ---- Routings, transport, generator and top bar ------------------------------------
  // Every routing command ends a running scan first: the scan's worker feeds the same
  // members that the command rewires.
  TZelGenerator* ZelGenerator1 = nullptr;
  TZelOscope* ZelOscope1 = nullptr;
  TTimer *WaveTimer = nullptr, *TimerOver = nullptr;
  TZelBitmapButton *btnStart = nullptr, *btnPause = nullptr, *btnStop = nullptr, *bntRec = nullptr,
                   *bntloop1 = nullptr, *ZelBitmapButton3 = nullptr, *ZelBitmapButton4 = nullptr;
  TZelSlider* TrackBar = nullptr;
  TZelNumberEdit *edts1 = nullptr, *edte1 = nullptr;
  TLabel *Label10 = nullptr, *labLeft = nullptr, *LabFile = nullptr, *labRec = nullptr, *labDB = nullptr,
         *Label17 = nullptr, *Label18 = nullptr, *overl = nullptr, *overr = nullptr;
  TZelLEDPanel *ZelLEDPanel6 = nullptr, *ZelLEDPanel7 = nullptr, *ZelLEDPanel1 = nullptr;
  TZelLEDMode* ZelLEDMode2 = nullptr;
  TZelLED *LEDLeft = nullptr, *LEDRight = nullptr;
  TZelLEDLABEL* LEDWave1 = nullptr;
  // The highest levels of the peak texts so far (16-bit scale), -99 when reset.
  int MaxLevelLeft = -99, MaxLevelRight = -99;

  // Player -> output (sound card) -> peak detector -> first connector -> second.
  void ConnectPlayback();
  // Closes the live input and waits until it is closed.
  void CloseInput();
  // Stops the live input, leaving it open, and waits until it has stopped.
  void StopInput();
  // The player's file in the player panel: slider range, length, format, size, name.
  void ShowWaveInPlayer();
  // The spectrum is fed one output buffer at a time and draws only frames that fit into
  // one: its length is halved until a frame of the player's file does.
  void FitSpectrumToOutput();
  void FormKeyPress(TObject* Sender, char& Key);
  void btnStartClick(TObject* Sender);
  void btnPauseClick(TObject* Sender);
  void btnStopClick(TObject* Sender);
  void bntloopClick(TObject* Sender);
  void bntRecClick(TObject* Sender);
  // Moves the play position by Delta ms: a playing output is paused, refilled from the
  // new place and restarted, so that its thread never reads while the file moves.
  void Seek(int Delta);
  void WaveTimerTimer(TObject* Sender);
  void Frequ1Click(TObject* Sender);
  void GeneratorStart();
  void GeneratorStop();
  void ResetPeakTexts();
  void ZelConnector1Trigger(TObject* Sender);
  void TimerOverTimer(TObject* Sender);
  void ClearOverload();
  // The message shown for a loop whose start is not before its end.
  static const char* const LoopOrderMessage;

  // ---- Frozen spectra, slots and background ------------------------------------------
  // The value-file folder below the program's folder, and its working file.
  static std::string PeakDataFolder();
  static std::string WorkingValueFile();
  // Writes the spectrum's values to the working file, then moves it to the name the
  // shared save dialog returns, replacing a file there; slot N (1..4) names it. A move
  // that fails shows why and leaves the slot and the working file as they were.
  void StoreSlot(int N);
  // Stills the spectrum on slot N's values (the live input closed); an empty slot
  // shows the slot window and the live input runs again. A file that cannot be read
  // shows why, and the live input runs again.
  void LoadSlot(int N);
  void StoreFreeed1Click(TObject*) { StoreSlot(1); }
  void StoreFreezedSpectrum21Click(TObject*) { StoreSlot(2); }
  void StoreFreezedSpectrum31Click(TObject*) { StoreSlot(3); }
  void StoreFreezedSpectrum41Click(TObject*) { StoreSlot(4); }
  void LoadfreezedSpectrum11Click(TObject*) { LoadSlot(1); }
  void LoadfreezedSpectrum12Click(TObject*) { LoadSlot(2); }
  void LoadfreezedSpectrum13Click(TObject*) { LoadSlot(3); }
  void LoadfreezedSpectrum41Click(TObject*) { LoadSlot(4); }

 protected:
  void Loaded() override;

 private:
  void BindTransportComponents();
  void RegisterTransportHandlers();
  void Overflow(bool Left);
  void BindComponents();
  void BindWaveDialogs();
  // ---- DTMF scan ----
  void BindScanComponents();
  void ScanFormShow();
  // Applies what the worker handed over: appended symbols and the progress.
  void ApplyScanHandOver();
  // Queued hand-overs find no window after this.
  void EndScanHandOver();
  std::shared_ptr<TScanHandOver> FScanHandOver;

  // "DeviceID in/out" and "CBMode in/out" from the input and the output.
  void WriteDevices();
  void RegisterHandlers();
  // The wave tools of the "Mp3/wav tools" menu.
  void RegisterWaveToolHandlers();
  void RegisterPreferenceHandlers();
  void RegisterSlotHandlers();
  // Runs Step, showing what it raises and going on; closing must finish.
  void Guarded(const std::function<void()>& Step);
};

extern TFrmMain* FrmMain;

void RegisterUMain();
