// The controls in stored forms: every published property is written by a small writer
// over the property tables, read back and written again unchanged; composites put
// nothing of theirs into the form's components.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "../support/StoredText.h"
#include "ControlsFixture.h"
#include "classlib/FormReader.h"
#include "classlib/Properties.h"
#include "classlib/Streams.h"
#include "classlib/SysUtils.h"
#include "controls/ZelBmpBtn.h"
#include "controls/ZelButton.h"
#include "controls/ZelEdit.h"
#include "controls/ZelFill.h"
#include "controls/ZelGauge.h"
#include "controls/ZelLEDLbl.h"
#include "controls/ZelLEDS.h"
#include "controls/ZelLabel.h"
#include "controls/ZelSlider.h"
#include "controls/ZelSpin.h"

namespace {

using namespace ctltest;

using testsupport::Describe;

class StoredForms : public ControlsTest {};

// Property names are compared in upper case, so two that differ only in case count as the same
// one. A name published twice would be written twice into a stored form.
TEST_F(StoredForms, EveryRegisteredControlPublishesEachPropertyOnce) {
  for (const char* name : {"TZelSpeedButton", "TZelSpinButton", "TZelLED", "TZelLEDMode", "TZelLEDDigit",
                           "TZelLEDPanel", "TZelLEDSpin", "TZelNumberEdit", "TZelGauge", "TZelLEDLABEL", "TZelSlider",
                           "TZelBitmapList", "TZelPanelFill", "TZelBitmapButton", "TZelLabel"}) {
    // Looks the class up by name, as reading a stored form has to. A class that is not registered
    // stops the test here, before the pointer is used.
    const TRegisteredClass* c = FindClass(name);
    ASSERT_NE(c, nullptr) << name;
    std::set<std::string> seen;
    for (const TPropInfo* p : c->Info->AllProps())
      EXPECT_TRUE(seen.insert(UpperCase(p->Name)).second) << name << " publishes twice: " << p->Name;
  }
}

// One form gets a control of each kind with many properties set, is written to text, read into an
// empty form and written again. Comparing the two texts covers all written properties at once,
// without a check for each. A property that the writer leaves out would not show, so a few are
// looked up by hand.
TEST_F(StoredForms, EveryPublishedPropertyRoundTrips) {
  TCustomForm* form = NewForm(400, 200);
  form->SetName("Form1");
  // The control already has the form as owner when it comes here. The pointer is handed back with
  // its own type, so that the setters of that class can be called on it.
  auto add = [&](auto* c, const char* name) {
    c->SetName(name);
    c->SetParent(form);
    return c;
  };
  auto* button = add(NewObject<TZelSpeedButton>(form), "Button1");
  button->SetGroupIndex(3);
  button->SetAllowAllUp(true);
  button->SetDown(true);
  button->SetBevelStyle(bsLowered);
  button->SetBevelColor(clRed);
  button->SetDownColor(clYellow);
  button->SetLayout(blGlyphBottom);
  button->SetMargin(2);
  button->SetSpacing(-1);
  // The apostrophe makes writer and reader agree on how a quote inside a string literal is
  // written.
  button->SetCaption("It's");
  auto* edit = add(NewObject<TZelNumberEdit>(form), "Edit1");
  edit->SetMinValue(-5);
  edit->SetMaxValue(22000);
  edit->SetValue(17);
  edit->SetAlignment(taCenter);
  auto* spin = add(NewObject<TZelSpinButton>(form), "Spin1");
  spin->SetOrientation(orHorizontal);
  spin->SetButtonFace(true);
  spin->SetMiddleButton(true);
  spin->SetMinValue(-10);
  // Wider limits before the value: 300 would be clamped at the default maximum of 100.
  spin->SetMaxValue(16384);
  spin->SetIncrement(100);
  spin->SetValue(300);
  spin->SetFocusColor(clBlue);
  // A property of a sub-object, which has to be written with a dotted name.
  spin->GetBevel()->SetBorderWidth(2);
  // A reference to another component is stored as that component's name and has to be found again
  // in the copy, not point back into the first form.
  spin->SetFocusControl(edit);
  auto* lamp = add(NewObject<TZelLED>(form), "Lamp1");
  lamp->SetEnabled(false);
  lamp->SetLEDColor(clRed);
  lamp->SetColor(clMaroon);
  auto* mode = add(NewObject<TZelLEDMode>(form), "Mode1");
  mode->SetMode(mStereo);
  mode->SetEnabled(false);
  mode->SetDrawInactive(false);
  mode->SetInactiveColor(clTeal);
  auto* digit = add(NewObject<TZelLEDDigit>(form), "Digit1");
  auto* digit2 = add(NewObject<TZelLEDDigit>(form), "Digit2");
  // Digit1 refers to Digit2, which is created after it, so the reader may meet the name before the
  // component exists and has to connect them later.
  digit->SetConnect(digit2);
  digit->SetCascadeValues(true);
  digit->SetMaxValue(7);
  digit->SetValue(6);
  digit->SetDigitSize(ls08x13);
  digit->SetZeroBlank(true);
  auto* panel = add(NewObject<TZelLEDPanel>(form), "Panel1");
  panel->SetNumDigits(5);
  panel->SetMinValue(-1633);
  panel->SetMaxValue(1633);
  // A negative value needs the negative minimum set first.
  panel->SetValue(-1200);
  panel->SetLEDSpace(3);
  panel->SetDigitSize(ls07x11);
  panel->SetZeroBlank(true);
  auto* led = add(NewObject<TZelLEDSpin>(form), "LEDSpin1");
  led->SetNumDigits(5);
  led->SetMaxValue(22050);
  led->SetMinValue(1);
  led->SetValue(440);
  led->SetIncrement(10);
  led->SetSpace(4);
  led->SetLEDColor(clAqua);
  // Disabled on purpose: reading the copy has to set the value even when the control takes no
  // input.
  led->SetEnabled(false);
  // Counts the nine components added above, Digit1 and Digit2 included. The buttons inside a spin
  // button or the digits inside a panel must not be owned by the form, or they would be stored
  // twice: as components and through their composite.
  const int components = form->GetComponentCount();
  EXPECT_EQ(components, 9) << "composites' parts are their own";

  const std::string text = Describe(form);
  EXPECT_NE(text.find("Bevel.BorderWidth = 2"), std::string::npos) << text;
  EXPECT_NE(text.find("FocusControl = Edit1"), std::string::npos) << text;

  // The copy starts empty, so everything found in it came from the text.
  TCustomForm* copy = NewForm(400, 200);
  ReadComponentText(copy, text);
  EXPECT_EQ(copy->GetComponentCount(), components);
  EXPECT_EQ(Describe(copy), text);
  // The cast gives null for a wrong class as well as for a missing name, and the assertion stops
  // both before the pointer is used.
  auto* ledCopy = dynamic_cast<TZelLEDSpin*>(copy->FindComponent("LEDSpin1"));
  ASSERT_NE(ledCopy, nullptr);
  EXPECT_EQ(ledCopy->GetValue(), 440) << "a disabled LED spin takes its stored value";
  // The composite's value is also held by its inner spin button. If the two differed after
  // loading, the first arrow click would step from the wrong number.
  EXPECT_EQ(ledCopy->GetSpinButton()->GetValue(), 440);
}

// The same write, read and write again, for controls whose look depends on several properties
// together. The second label covers the case of a fixed number of characters.
TEST_F(StoredForms, GaugesAndLabelsRoundTrip) {
  TCustomForm* form = NewForm(400, 200);
  form->SetName("Form1");
  auto add = [&](auto* c, const char* name) {
    c->SetName(name);
    c->SetParent(form);
    return c;
  };
  auto* gauge = add(NewObject<TZelGauge>(form), "Gauge1");
  gauge->SetKind(gkNeedle);
  gauge->SetMaxValue(1000);
  gauge->SetMinValue(-50);
  // Lies inside the range of -50 to 1000 set just before, so it is stored as given.
  gauge->SetProgress(420);
  gauge->SetBWText(true);
  gauge->SetShowText(false);
  gauge->SetForeColor(clAqua);
  gauge->SetBackColor(clBlack);
  gauge->SetCaption("Scanning...");
  auto* led = add(NewObject<TZelLEDLABEL>(form), "LEDLabel1");
  led->SetCaption("SINE");
  led->SetFontSize(fs11x13_bold);
  led->SetLEDColor(clRed);
  led->SetInactiveColor(clMaroon);
  led->SetDrawInactive(false);
  led->SetLEDSpace(2);
  led->SetAlignment(taCenter);
  led->SetScrollSpeed(250);
  led->SetStartStep(1);
  led->SetCurrentStep(3);
  led->SetDoubleBuffer(true);
  // A negative number, so that the sign has to survive the text.
  led->SetTag2(-7);
  auto* fixed = add(NewObject<TZelLEDLABEL>(form), "LEDLabel2");
  fixed->SetAutoSize(false);
  // With automatic sizing off the label has 21 characters of room for a caption of six. The count
  // must be stored, as it cannot be worked out from the caption.
  fixed->SetNumChars(21);
  fixed->SetCaption("SLOT 1");

  const std::string text = Describe(form);
  TCustomForm* copy = NewForm(400, 200);
  ReadComponentText(copy, text);
  EXPECT_EQ(Describe(copy), text);
  auto* ledCopy = dynamic_cast<TZelLEDLABEL*>(copy->FindComponent("LEDLabel1"));
  ASSERT_NE(ledCopy, nullptr);
  EXPECT_NE(ledCopy->Buffer(), nullptr) << "the buffer comes once the form is read";
  // Equal widths show that caption, font and spacing had all arrived when the copy was measured.
  EXPECT_EQ(ledCopy->GetWidth(), led->GetWidth());
}

// Controls refer to a shared bitmap list by name, and the list carries its pictures in one binary
// property. The loop runs with raw and with compressed data, as both have to give back the same
// pixels.
TEST_F(StoredForms, BitmapListsAndTheirControlsRoundTripByName) {
  for (bool compressed : {false, true}) {
    SCOPED_TRACE(compressed ? "compressed" : "raw");
    TCustomForm* form = NewForm(400, 200);
    form->SetName("Form1");
    auto* list = NewObject<TZelBitmapList>(form);
    list->SetName("Pictures");
    list->SetCompressed(compressed);
    // A strip of three cells, each 6 pixels wide. The button takes its glyph count from it, as no
    // count is set anywhere in this test.
    list->Add(SolidStrip({clRed, clLime, clBlue}, 6, clTeal).get());
    list->Add(SolidStrip({clNavy}, 5, clTeal).get());
    auto* button = NewObject<TZelBitmapButton>(form);
    button->SetName("Play");
    button->SetParent(form);
    button->SetButtonStyle(TZelButtonStyle::bsNone);
    button->SetAutoGray(false);
    button->SetBitmapList(list);
    button->SetBitmapIndex(0);
    button->SetCaption("&Play");
    button->SetTextAlign(ttaBottom);
    button->SetSpacing(4);
    button->SetSwitch(true);
    button->SetDoubleBuffer(true);
    button->SetTransparentColor(clTeal);
    auto* panel = NewObject<TZelPanelFill>(form);
    panel->SetName("Panel");
    panel->SetParent(form);
    panel->SetBitmapList(list);
    panel->SetBitmapIndex(1);
    // Beyond the two pictures in the list. Such an index has to be stored and read back as it is,
    // not corrected.
    panel->SetBitmapBackIndex(10);
    panel->SetFillBevel(false);
    auto* slider = NewObject<TZelSlider>(form);
    slider->SetName("Slider");
    slider->SetParent(form);
    slider->SetMinValue(-100);
    slider->SetMaxValue(1000);
    // Inside the range of -100 to 1000 set before it.
    slider->SetPosition(250);
    slider->SetThumbWidth(10);
    slider->SetThumbHeight(8);
    slider->SetGrooveSize(5);
    slider->SetHandCursor(true);
    slider->SetFocusAction(faAll);
    slider->GetScale()->SetTickCount(21);
    slider->SetScalePosition(spBoth);
    auto* label = NewObject<TZelLabel>(form);
    label->SetName("Title");
    label->SetParent(form);
    label->SetEffectStyle(lsFlying);
    label->SetStyleShadow(loExtrude);
    label->SetAngle(30);
    label->SetCaption("Sonarwick");

    const std::string text = Describe(form);
    EXPECT_NE(text.find("ListItems = {"), std::string::npos);
    EXPECT_NE(text.find("BitmapList = Pictures"), std::string::npos);
    TCustomForm* copy = NewForm(400, 200);
    ReadComponentText(copy, text);
    EXPECT_EQ(Describe(copy), text) << "the same properties and ListItems bytes";
    auto* listCopy = dynamic_cast<TZelBitmapList*>(copy->FindComponent("Pictures"));
    auto* buttonCopy = dynamic_cast<TZelBitmapButton*>(copy->FindComponent("Play"));
    ASSERT_NE(listCopy, nullptr);
    ASSERT_NE(buttonCopy, nullptr);
    ASSERT_EQ(listCopy->Count(), 2);
    // Pixel 8 lies in the second cell, which covers 6 to 11, so lime shows that the strip's width
    // and order are right.
    EXPECT_EQ(At(listCopy->GetBitmap(0), 8, 2), clLime);
    // The bottom-left pixel still holds the teal key colour, so the pictures were not turned
    // upside down.
    EXPECT_EQ(At(listCopy->GetBitmap(1), 0, 4), clTeal);
    EXPECT_EQ(buttonCopy->GetNumGlyphs(), 3);
    EXPECT_NE(buttonCopy->BackBuffer(), nullptr);
    // The same pointer, not just equal pixels: the button draws from the copied form's list and
    // keeps no strip of its own.
    EXPECT_EQ(buttonCopy->GlyphStrip(), listCopy->GetBitmap(0));
  }
  // No pictures, no ListItems.
  TCustomForm* form = NewForm(100, 100);
  // An empty list has to leave the property out altogether rather than write an empty block.
  form->SetName("Form1");
  NewObject<TZelBitmapList>(form)->SetName("Empty");
  EXPECT_EQ(Describe(form).find("ListItems"), std::string::npos);
}

}  // namespace
