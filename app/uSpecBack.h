// The hidden window whose spectrum becomes the main spectrum's background: a value file
// drawn by its own spectrum, at the main spectrum's size, and the window's picture laid
// behind the main spectrum's bars. The window is never shown and lives as long as the
// program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "classlib/Forms.h"

class TZelSpectrum;

// Reads a value file into Spectrum's values. A file too long to be one (it could not
// hold one value per line) raises EInOutError before anything is read; otherwise as
// TZelSpectrum::LoadValuesFromFile: nothing changes on failure.
void LoadSpectrumValues(TZelSpectrum* Spectrum, const std::string& FileName);

class TfSpecBack : public TForm {
  DECLARE_CLASS(TfSpecBack, TForm)
  explicit TfSpecBack(TComponent* AOwner);
  ~TfSpecBack() override;

  TZelSpectrum* SpeckBack = nullptr;

  // Asks for a value file in the value-file folder and lays it behind the main
  // spectrum; a file that cannot be drawn shows the incompatibility message and leaves
  // the background as it was.
  void LoadBackground();
  // Draws the background again from the file it was last drawn from, with the main
  // spectrum's current settings (after a gain change). Nothing when no background is
  // shown.
  void RefreshBackground();
  // Lays the picture again at the main spectrum's current size from the values already
  // read (after the main spectrum was resized or the background's colours changed).
  // Nothing when no background is shown.
  void RedrawBackground();
  // The value file the shown background was drawn from; empty before the first.
  const std::string& GetBackgroundFile() const { return FBackgroundFile; }

  // The text shown when a value file cannot be drawn.
  static const char* const IncompatibleMessage;

 protected:
  void Loaded() override;

 private:
  void FormCreate(TObject* Sender);
  // Sizes, takes the main spectrum's settings, reads the file and lays the picture;
  // false (after the message) when the file cannot be read.
  bool Render(const std::string& FileName);
  // The window's picture at the main spectrum's current size behind its bars.
  void LayPicture();
  void FitToMain();
  bool BackgroundShown() const;
  std::string FBackgroundFile;
  // The values last drawn: a new size clears the spectrum's own.
  std::vector<int32_t> FValues;
};

extern TfSpecBack* fSpecBack;

void RegisterUSpecBack();
