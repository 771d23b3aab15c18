// Panels: windowed containers with a bevelled border and a centred caption; the radio
// group; the picture control.
#pragma once

#include <vector>

#include "Controls.h"
#include "Graphic.h"
#include "Lists.h"
#include "StdCtrls.h"

enum TBevelCut { bvNone, bvLowered, bvRaised, bvSpace };
using TBevelWidth = int;
using TBorderWidth = int;

class TCustomPanel : public TCustomControl {
  DECLARE_CLASS(TCustomPanel, TCustomControl)
  explicit TCustomPanel(TComponent* AOwner);

  TAlignment GetAlignment() const { return FAlignment; }
  void SetAlignment(TAlignment V);
  TBevelCut GetBevelInner() const { return FBevelInner; }
  void SetBevelInner(TBevelCut V);
  TBevelCut GetBevelOuter() const { return FBevelOuter; }
  void SetBevelOuter(TBevelCut V);
  TBevelWidth GetBevelWidth() const { return FBevelWidth; }
  void SetBevelWidth(TBevelWidth V);
  TBorderWidth GetBorderWidth() const { return FBorderWidth; }
  void SetBorderWidth(TBorderWidth V);
  TBorderStyle GetBorderStyle() const { return FBorderStyle; }
  void SetBorderStyle(TBorderStyle V);

  static std::vector<TPropInfo> PanelProps(std::initializer_list<std::string_view> Names);
  static std::vector<TPropInfo> PublishedProps() { return {}; }

 protected:
  void CreateParams(TCreateParams& Params) override;
  void AdjustClientRect(TRect& Rect) override;
  void Paint() override;
  void Dispatch(TMessage& Message) override;

 private:
  void BordersChanged();
  TAlignment FAlignment = taCenter;
  TBevelCut FBevelInner = bvNone;
  TBevelCut FBevelOuter = bvRaised;
  TBevelWidth FBevelWidth = 1;
  TBorderWidth FBorderWidth = 0;
  TBorderStyle FBorderStyle = bsNone;
};

class TPanel : public TCustomPanel {
  DECLARE_CLASS(TPanel, TCustomPanel)
  using TCustomPanel::TCustomPanel;
  static std::vector<TPropInfo> PublishedProps();
};

// ------------------------------------------------------------------------- radio group

// A group box of radio buttons, one per item. The buttons belong to the group (never to
// the form), so they are not among the form's components.
class TCustomRadioGroup : public TCustomGroupBox {
  DECLARE_CLASS(TCustomRadioGroup, TCustomGroupBox)
  explicit TCustomRadioGroup(TComponent* AOwner);
  ~TCustomRadioGroup() override;

  TStrings* GetItems() const { return FItems; }
  void SetItems(TStrings* Value) { FItems->Assign(Value); }
  // Checking a button clicks the group (OnClick); -1 unchecks without a click. Below -1
  // is -1 and past the items the last one; read from a stored form, the index applies
  // at Loaded, without a click.
  int GetItemIndex() const { return FItemIndex; }
  void SetItemIndex(int Value);
  int GetColumns() const { return FColumns; }
  void SetColumns(int Value);
  int GetButtonCount() const { return int(FButtons.size()); }
  TRadioButton* GetButtons(int Index) const { return FButtons.at(size_t(Index)); }

  static std::vector<TPropInfo> RadioGroupProps(std::initializer_list<std::string_view> Names);
  static std::vector<TPropInfo> PublishedProps() { return {}; }

 protected:
  void Loaded() override;
  void Dispatch(TMessage& Message) override;

 private:
  friend class TGroupButton;
  void ItemsChanged();
  void UpdateButtons();
  void ArrangeButtons();
  void ButtonClicked(TRadioButton* Button);
  TStringList* FItems;
  std::vector<TRadioButton*> FButtons;
  int FItemIndex = -1;
  int FColumns = 1;
  bool FUpdating = false;
};

class TRadioGroup : public TCustomRadioGroup {
  DECLARE_CLASS(TRadioGroup, TCustomRadioGroup)
  using TCustomRadioGroup::TCustomRadioGroup;
  static std::vector<TPropInfo> PublishedProps();
};

// ------------------------------------------------------------------------- image

// A windowless picture: at its size (centred with Center), or stretched over the
// control; AutoSize takes the picture's size.
class TImage : public TGraphicControl {
  DECLARE_CLASS(TImage, TGraphicControl)
  explicit TImage(TComponent* AOwner);
  ~TImage() override;

  TPicture* GetPicture() const { return FPicture; }
  void SetPicture(TPicture* Value) { FPicture->Assign(Value); }
  bool GetAutoSize() const { return FAutoSize; }
  void SetAutoSize(bool Value);
  bool GetStretch() const { return FStretch; }
  void SetStretch(bool Value);
  bool GetCenter() const { return FCenter; }
  void SetCenter(bool Value);
  // The picture's transparent colour lets the parent show.
  bool GetTransparent() const { return FTransparent; }
  void SetTransparent(bool Value);
  // Where the picture is drawn, in client coordinates.
  TRect DestRect();

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void Paint() override;

 private:
  void PictureChanged();
  TPicture* FPicture;
  bool FAutoSize = false;
  bool FStretch = false;
  bool FCenter = false;
  bool FTransparent = false;
};

// Registers the controls and panels for stored forms.
void RegisterExtCtrlsClasses();
