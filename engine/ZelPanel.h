// The published bevelled panel.
#pragma once

#include "engine/ZelObj.h"

class TZelPanel : public TZelCustomPanel {
  DECLARE_CLASS(TZelPanel, TZelCustomPanel)
  using TZelCustomPanel::TZelCustomPanel;

  static std::vector<TPropInfo> PublishedProps();
};

// Makes TZelPanel known to stored forms.
void RegisterZelPanel();
