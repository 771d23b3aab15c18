// The hint window: the small top-most box that shows a control's Hint near the mouse.
// The application decides when (TApplication::HintMouseMessage and friends); this
// window only measures, places and paints the text.
#pragma once

#include <windows.h>

#include <string>

#include "Controls.h"

class THintWindow : public TCustomControl {
  DECLARE_CLASS(THintWindow, TCustomControl)

  // In the system's tooltip font (the status font of NONCLIENTMETRICS) and the
  // info-text colour, on clInfoBk until told otherwise.
  explicit THintWindow(TComponent* AOwner);

  // The window's bounds, at (0, 0), that show text wrapped at words to at most
  // maxWidth pixels (a longer word makes it wider). Line breaks in text are kept.
  virtual TRect CalcHintRect(int MaxWidth, const std::string& Text);
  // Shows text in rect (screen coordinates) above every other window, without taking
  // the activation from the form.
  virtual void ActivateHint(const TRect& Rect, const std::string& Text);
  void HideHint();

 protected:
  void CreateParams(TCreateParams& Params) override;
  void Dispatch(TMessage& Message) override;
  void Paint() override;

 private:
  // The text's room inside the border.
  static constexpr int kMarginX = 3, kMarginY = 2;
  static constexpr UINT kTextFormat = DT_LEFT | DT_NOPREFIX | DT_WORDBREAK | DT_EXPANDTABS;
};
