#include "app/uSpecBack.h"

#include <windows.h>

#include <algorithm>

#include "app/uMain.h"
#include "classlib/Application.h"
#include "classlib/Bitmap.h"
#include "classlib/Exceptions.h"
#include "classlib/Screen.h"
#include "classlib/SysUtils.h"
#include "displays/ZelSpectr.h"

TfSpecBack* fSpecBack = nullptr;

const char* const TfSpecBack::IncompatibleMessage =
    "Tarv-Products change the code of this files to make it 400 % faster.\r"
    "Unfortunately the old files are not anymore compatible with the new files.\r\r"
    "If you have important files from your projects, ask us for a converter tool.";

void LoadSpectrumValues(TZelSpectrum* Spectrum, const std::string& FileName) {
  // One value per line, the longest "-2147483648" with CR LF: anything longer is not a
  // value file, however many of its lines would be ignored.
  constexpr int64_t longest = int64_t(ZelSpectrumValues) * 13;
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (GetFileAttributesExA(FileName.c_str(), GetFileExInfoStandard, &data)) {
    const int64_t size = (int64_t(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (size > longest) throw EInOutError("The file is too long to hold a spectrum's values");
  }
  Spectrum->LoadValuesFromFile(FileName);
}

TfSpecBack::TfSpecBack(TComponent* AOwner) : TForm(AOwner) {
  RegisterMethod<TNotifyEvent>("FormCreate", [this](TObject* S) { FormCreate(S); });
}

// The windows go in reverse order of creation: the main window, still there, must not
// reach this one after it.
TfSpecBack::~TfSpecBack() {
  if (fSpecBack == this) fSpecBack = nullptr;
}

void TfSpecBack::Loaded() {
  inherited::Loaded();
  SpeckBack = dynamic_cast<TZelSpectrum*>(FindComponent("SpeckBack"));
}

void TfSpecBack::FormCreate(TObject*) {
  TZelSpectrum* main = FrmMain ? FrmMain->ZelSpectrum1 : nullptr;
  if (!main || !SpeckBack) return;
  SetClientSize(main->GetWidth(), main->GetHeight());
  SpeckBack->SetEnabled(true);
  SpeckBack->SetLogAmp(main->GetLogAmp());
  SpeckBack->SetFFTLength(main->GetFFTLength());
  SpeckBack->SetLogFreq(main->GetLogFreq());
  SpeckBack->SetSpotSpace(main->GetSpotSpace());
  SpeckBack->SetGain(main->GetGain());
  SpeckBack->SetDecayMode(main->GetDecayMode());
  SpeckBack->SetWindow(main->GetWindow());
  SpeckBack->SetVerticalScale(main->GetVerticalScale());
  SpeckBack->SetFrequencyScale(main->GetFrequencyScale());
}

bool TfSpecBack::BackgroundShown() const {
  return !FBackgroundFile.empty() && FrmMain && FrmMain->ZelSpectrum1 &&
         FrmMain->ZelSpectrum1->GetUseBackGroundDIB();
}

void TfSpecBack::LoadBackground() {
  TOpenDialog* dialog = FrmMain ? FrmMain->OpenDialog1 : nullptr;
  if (!dialog || !SpeckBack) return;
  SpeckBack->SetEnabled(false);
  SetCurrentDir(TFrmMain::ProgramFolder() + PeakDataFolderName);
  dialog->SetDefaultExt("sav");
  dialog->SetFilter("Spectrum Halvion Peak Data |*.sav");
  dialog->SetTitle("Load Spectrum Halvion Peak Data");
  if (!dialog->Execute()) return;
  Screen->SetCursor(crHourGlass);
  SpeckBack->SetKind(skLines);
  if (Render(dialog->GetFileName())) FBackgroundFile = dialog->GetFileName();
}

void TfSpecBack::RefreshBackground() {
  // Only the file this window drew: the shared load dialog's last file may be a
  // project or a sound file chosen since. A cleared background stays cleared.
  if (!BackgroundShown() || !SpeckBack) return;
  SpeckBack->SetEnabled(false);
  Render(FBackgroundFile);
}


bool TfSpecBack::Render(const std::string& FileName) {
  TZelSpectrum* main = FrmMain->ZelSpectrum1;
  try {
    // Sized first: a new size clears the values.
    FitToMain();
    SpeckBack->SetSampleRate(main->GetSampleRate());
    SpeckBack->SetLogFreq(false);
    SpeckBack->SetGain(main->GetGain());
    SpeckBack->SetFFTLength(main->GetFFTLength());
    SpeckBack->SetLogFreq(main->GetLogFreq());
    SpeckBack->SetVerticalScale(main->GetVerticalScale());
    SpeckBack->SetFrequencyScale(main->GetFrequencyScale());
    SpeckBack->SetFFTLength(main->GetFFTLength());
    SpeckBack->SetIndexedColor<7>(main->GetIndexedColor<7>());
    SpeckBack->SetIndexedColor<6>(main->GetIndexedColor<6>());
    SpeckBack->SetIndexedColor<8>(main->GetIndexedColor<8>());
    LoadSpectrumValues(SpeckBack, FileName);
  } catch (const Exception&) {
    ShowMessageBox(IncompatibleMessage, Application->GetTitle(), MB_OK);
    Screen->SetCursor(crDefault);
    return false;
  }
  FValues.assign(SpeckBack->Values(), SpeckBack->Values() + ZelSpectrumValues);
  LayPicture();
  Screen->SetCursor(crDefault);
  return true;
}

void TfSpecBack::FitToMain() {
  // The main spectrum's size now, not at creation: the columns of both must meet the
  // same frequencies.
  TZelSpectrum* main = FrmMain->ZelSpectrum1;
  SetClientSize(main->GetWidth(), main->GetHeight());
  SpeckBack->SetBounds(0, 0, main->GetWidth(), main->GetHeight());
}

void TfSpecBack::RedrawBackground() {
  if (!BackgroundShown() || !SpeckBack || FValues.empty()) return;
  FitToMain();
  std::copy(FValues.begin(), FValues.end(), SpeckBack->Values());
  LayPicture();
}

void TfSpecBack::LayPicture() {
  TZelSpectrum* main = FrmMain->ZelSpectrum1;
  // The main spectrum lays its picture under its drawing area only, its scales
  // outside: the same area of this window's picture, so that its columns meet the
  // main spectrum's.
  TOwned<TBitmap> image(GetFormImage());
  const TRect area = SpeckBack->GetDrawRect();
  TOwned<TBitmap> picture(NewObject<TBitmap>());
  picture->SetSize(area.right - area.left, area.bottom - area.top);
  BitBlt(picture->GetCanvas()->GetHandle(), 0, 0, picture->GetWidth(), picture->GetHeight(),
         image->GetCanvas()->GetHandle(), SpeckBack->GetLeft() + area.left, SpeckBack->GetTop() + area.top, SRCCOPY);
  main->SetBackGroundDIB(picture.get());
  main->SetUseBackGroundDIB(true);
}

IMPLEMENT_CLASS(TfSpecBack, TForm)

void RegisterUSpecBack() { RegisterClass<TfSpecBack>(); }
