/*
 * Carries changes made in a preferences window to the displays on the main form and to the
 * background spectrum. The constructor registers handlers by name, and Loaded looks up the
 * controls those handlers read. A change handler takes the new value from its control and passes
 * it on through mainSpectrum and bigBars, or through backSpectrum for the window in fSpecBack. The
 * handlers need the control pointers, so Loaded has to run before one fires.
 */
#include "app/uSpecOutfit.h"

#include <string>

#include "app/uMain.h"
#include "app/uSpecBack.h"
#include "controls/ZelClrBtn.h"
#include "controls/ZelLEDS.h"
#include "displays/ZelLevel.h"
#include "displays/ZelSpectr.h"

TfOutfitSpec* fOutfitSpec = nullptr;

TfOutfitSpec::TfOutfitSpec(TComponent* AOwner) : TForm(AOwner) {
  // FrmMain is looked up at each call instead of once here, so this window can be built before the
  // main form exists; a null result makes the handler skip the spectrum.
  auto mainSpectrum = [] { return FrmMain ? FrmMain->ZelSpectrum1 : nullptr; };
  auto bigBars = [](auto Apply) {
    if (!FrmMain) return;
    for (TZelLevel* level : {FrmMain->ZelLevel1, FrmMain->ZelLevel2})
      if (level) Apply(level);
  };
  // The helper lambdas are locals of the constructor, so the handlers capture them by copy; a
  // reference would dangle by the time the control changes.
  RegisterMethod<TNotifyEvent>("ZelLEDSpin55Change", [=, this](TObject*) {
    const int v = ZelLEDSpin55->GetValue();
    if (TZelSpectrum* s = mainSpectrum()) s->SetPoint1(v);
    bigBars([v](TZelLevel* l) { l->SetPoint1(v); });
  });
  RegisterMethod<TNotifyEvent>("ZelLEDSpin1Change", [=, this](TObject*) {
    const int v = ZelLEDSpin1->GetValue();
    if (TZelSpectrum* s = mainSpectrum()) s->SetPoint2(v);
    bigBars([v](TZelLevel* l) { l->SetPoint2(v); });
  });
  // The background spectrum's points and colours: a background on show is laid again
  // at once, from the values it already holds.
  auto backSpectrum = [](auto Apply) {
    if (!fSpecBack || !fSpecBack->SpeckBack) return;
    // The new setting goes in before the redraw, since the redraw paints with what the spectrum
    // holds at that moment.
    Apply(fSpecBack->SpeckBack);
    fSpecBack->RedrawBackground();
  };
  RegisterMethod<TNotifyEvent>("ZelLEDSpin5Change", [=, this](TObject*) {
    const int v = ZelLEDSpin5->GetValue();
    backSpectrum([v](TZelSpectrum* s) { s->SetPoint1(v); });
  });
  RegisterMethod<TNotifyEvent>("ZelLEDSpin6Change", [=, this](TObject*) {
    const int v = ZelLEDSpin6->GetValue();
    backSpectrum([v](TZelSpectrum* s) { s->SetPoint2(v); });
  });
  // Buttons 6..8: a bar zone's colour and its inactive colour.
  for (int i = 6; i <= 8; ++i)
    RegisterMethod<TNotifyEvent>("ZelColorButton" + std::to_string(i) + "Change", [=, this](TObject*) {
      // i is captured by value, so the three handlers keep 6, 7 and 8 apart. Button 7, for
      // example, gives zone 1 and sets colours 1 and 4.
      const TColor c = ColorButtons[i]->GetValue();
      backSpectrum([c, zone = i - 6](TZelSpectrum* s) {
        s->SetColorOf(zone, c);
        s->SetColorOf(zone + 3, c);
      });
    });
  RegisterMethod<TNotifyEvent>("ZelColorButton9Change", [=, this](TObject*) {
    const TColor c = ColorButtons[9]->GetValue();
    backSpectrum([c](TZelSpectrum* s) { s->SetIndexedColor<8>(c); });
  });
  RegisterMethod<TNotifyEvent>("ZelColorButton10Change", [=, this](TObject*) {
    const TColor c = ColorButtons[10]->GetValue();
    backSpectrum([c](TZelSpectrum* s) {
      s->SetIndexedColor<7>(c);
      s->SetIndexedColor<6>(c);
    });
  });
  RegisterMethod<TNotifyEvent>("ZelColorButton1Change", [=, this](TObject*) {
    const TColor c = ColorButtons[1]->GetValue();
    // Zone 0 has its inactive colour at index 3, so both are set together; the level bars get
    // index 0 alone.
    if (TZelSpectrum* s = mainSpectrum()) {
      s->SetIndexedColor<0>(c);
      s->SetIndexedColor<3>(c);
    }
    bigBars([c](TZelLevel* l) { l->SetColorOf<0>(c); });
  });
  RegisterMethod<TNotifyEvent>("ZelColorButton2Change", [=, this](TObject*) {
    const TColor c = ColorButtons[2]->GetValue();
    if (TZelSpectrum* s = mainSpectrum()) {
      s->SetIndexedColor<1>(c);
      s->SetIndexedColor<4>(c);
    }
    bigBars([c](TZelLevel* l) { l->SetColorOf<1>(c); });
  });
  RegisterMethod<TNotifyEvent>("ZelColorButton3Change", [=, this](TObject*) {
    const TColor c = ColorButtons[3]->GetValue();
    if (TZelSpectrum* s = mainSpectrum()) {
      s->SetIndexedColor<2>(c);
      s->SetIndexedColor<5>(c);
    }
    bigBars([c](TZelLevel* l) { l->SetColorOf<2>(c); });
  });
  RegisterMethod<TNotifyEvent>("ZelColorButton4Change", [=, this](TObject*) {
    if (TZelSpectrum* s = mainSpectrum()) s->SetIndexedColor<8>(ColorButtons[4]->GetValue());
  });
  RegisterMethod<TNotifyEvent>("ZelColorButton5Change", [=, this](TObject*) {
    if (TZelSpectrum* s = mainSpectrum()) {
      s->SetIndexedColor<7>(ColorButtons[5]->GetValue());
      s->SetIndexedColor<6>(ColorButtons[5]->GetValue());
    }
  });
  RegisterMethod<TNotifyEvent>("btnDoneClick", [this](TObject*) { Close(); });
  RegisterMethod<TNotifyEvent>("FormCreate", [this](TObject*) {});
}

void TfOutfitSpec::Loaded() {
  inherited::Loaded();
  // A name that is missing or belongs to another class leaves a null pointer here.
  ZelLEDSpin55 = dynamic_cast<TZelLEDSpin*>(FindComponent("ZelLEDSpin55"));
  ZelLEDSpin1 = dynamic_cast<TZelLEDSpin*>(FindComponent("ZelLEDSpin1"));
  ZelLEDSpin5 = dynamic_cast<TZelLEDSpin*>(FindComponent("ZelLEDSpin5"));
  ZelLEDSpin6 = dynamic_cast<TZelLEDSpin*>(FindComponent("ZelLEDSpin6"));
  // Starting at 1 keeps the array index equal to the number in the component's name.
  for (int i = 1; i <= 10; ++i)
    ColorButtons[i] = dynamic_cast<TZelColorButton*>(FindComponent("ZelColorButton" + std::to_string(i)));
}

IMPLEMENT_CLASS(TfOutfitSpec, TForm)

void RegisterUSpecOutfit() { RegisterClass<TfOutfitSpec>(); }
