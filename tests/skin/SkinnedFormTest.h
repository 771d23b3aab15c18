// The control skins' tests' fixture: a form of the class library, skinned when shown.
#pragma once

#include <gtest/gtest.h>

#include "SkinWindows.h"

namespace skinwindows {

// A form of the class library for the control skins' tests, skinned with the probe skin
// (or another) when shown; the cursor is put back afterwards.
class TSkinnedFormTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GetCursorPos(&FCursor);
    FData = ProbeData();
    FForm.reset(NewObject<TForm>(nullptr, TCustomForm::NewTag{}));
    FForm->SetBounds(60, 60, 420, 320);
  }
  void TearDown() override {
    FForm.reset();
    SetCursorPos(FCursor.x, FCursor.y);
  }
  template <class T>
  T* Add(TWinControl* Parent, int X, int Y, int W, int H) {
    auto* c = NewObject<T>(FForm.get());
    c->SetParent(Parent);
    c->SetBounds(X, Y, W, H);
    return c;
  }
  template <class T>
  T* Add(int X, int Y, int W, int H) {
    return Add<T>(FForm.get(), X, Y, W, H);
  }
  TWinSkinForm* Show() {
    FForm->Show();
    TWinSkinForm* skin = SkinForm(FForm.get(), FData.get());
    ShowOnTop(FForm->GetHandle());
    return skin;
  }

  POINT FCursor{};
  TOwned<TSkinData> FData;
  TOwned<TForm> FForm;
};

}  // namespace skinwindows
