// A panel whose face is tiled with one picture of a bitmap list, filled by the
// application, or filled with its colour; the tile shows through the border band.
#pragma once

#include <cstdint>
#include <functional>

#include "controls/ZelBmpLst.h"
#include "engine/ZelPanel.h"

using TZelFillPanel = std::function<void(TObject* Sender, TCanvas* Canvas, const TRect& R)>;

class TZelPanelFill : public TZelPanel {
  DECLARE_CLASS(TZelPanelFill, TZelPanel)
  explicit TZelPanelFill(TComponent* AOwner);
  ~TZelPanelFill() override;

  TZelBitmapList* GetBitmapList() const { return FBitmapList; }
  void SetBitmapList(TZelBitmapList* Value);
  int32_t GetBitmapIndex() const { return FBitmapIndex; }
  void SetBitmapIndex(int32_t Value);
  // Kept and stored; the painting does not use it.
  int32_t GetBitmapBackIndex() const { return FBitmapBackIndex; }
  void SetBitmapBackIndex(int32_t Value);
  bool GetFillBevel() const { return !GetDrawBorder(); }
  void SetFillBevel(bool Value) { SetDrawBorder(!Value); }
  bool HasBitmap() const;
  TBitmap* CurrentBitmap() const;

  TZelFillPanel OnFillPanel;

  static std::vector<TPropInfo> PublishedProps();

 protected:
  void Paint() override;
  void Notification(TComponent* AComponent, TOperation Operation) override;

  TZelBitmapList* FBitmapList = nullptr;
  int32_t FBitmapIndex = -1;
  int32_t FBitmapBackIndex = -1;
  TOwned<TZelObserver> FObserver;
};

// Makes TZelPanelFill known to stored forms.
void RegisterZelFill();
