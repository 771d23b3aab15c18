// Lists of equally sized images with masks, over the common controls' image list.
#pragma once

#include <windows.h>
#include <commctrl.h>

#include <vector>

#include "Colors.h"
#include "Component.h"

class TBitmap;
class TCanvas;

class TImageList : public TComponent {
  DECLARE_CLASS(TImageList, TComponent)
  explicit TImageList(TComponent* AOwner);
  ~TImageList() override;

  // The list, made on first use.
  HIMAGELIST GetHandle();
  bool HandleAllocated() const { return FHandle != nullptr; }
  int GetCount();
  // Changing the cell size or the masking empties the list.
  int GetWidth() const { return FWidth; }
  void SetWidth(int value);
  int GetHeight() const { return FHeight; }
  void SetHeight(int value);
  bool GetMasked() const { return FMasked; }
  void SetMasked(bool value);
  int GetAllocBy() const { return FAllocBy; }
  void SetAllocBy(int value) { FAllocBy = value > 0 ? value : 1; }

  // An image as wide as several cells adds several; the result is the first index.
  int Add(TBitmap* image, TBitmap* mask);
  int AddMasked(TBitmap* image, TColor maskColor);
  void Replace(int index, TBitmap* image, TBitmap* mask);
  void ReplaceMasked(int index, TBitmap* image, TColor maskColor);
  void Delete(int index);
  void Clear();
  // Transparent through the mask; disabled images are embossed in the button
  // highlight and shadow colours.
  void Draw(TCanvas* canvas, int x, int y, int index, bool enabled = true);
  // Copies an image (on its mask colour) into image.
  void GetBitmap(int index, TBitmap* image);

  static std::vector<TPropInfo> PublishedProps();

  TNotifyEvent OnChange;

 private:
  void CheckIndex(int index);
  void Recreate();
  void Change();

  HIMAGELIST FHandle = nullptr;
  int FWidth = 16;
  int FHeight = 16;
  bool FMasked = true;
  int FAllocBy = 4;
};

// Registers the graphics classes that stored forms may name.
void RegisterGraphicsClasses();
